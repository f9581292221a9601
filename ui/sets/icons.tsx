// Line icons of the library screens, drawn on a 24-unit grid in the current text colour.
import type { ReactNode } from "react";
import { Icon, type IconName } from "../common/icons";
import type { SetSection } from "../model/set";

function Line({ children, size = 16 }: { children: ReactNode; size?: number }) {
  return (
    <svg className="icon" width={size} height={size} viewBox="0 0 24 24" fill="none" stroke="currentColor"
      strokeWidth={1.8} strokeLinecap="round" strokeLinejoin="round" aria-hidden="true" focusable="false">
      {children}
    </svg>
  );
}

const sectionIconNames: Record<SetSection, IconName> = {
  reading: "book",
  listening: "headphones",
  writing: "pen",
  speaking: "microphone",
};

/** The icon of a set row: open book, headphones, pen or microphone. */
export function SectionIcon({ kind }: { kind: SetSection }) {
  return <Icon name={sectionIconNames[kind] ?? "book"} />;
}

export const LayersIcon = () => (
  <Line>
    <path d="m12 3 9 5-9 5-9-5z" />
    <path d="m3 12.5 9 5 9-5" />
    <path d="m3 17 9 5 9-5" />
  </Line>
);

export const TrashIcon = () => (
  <Line>
    <path d="M4 7h16M9.5 7V4.5h5V7" />
    <path d="M6 7l1 13h10l1-13" />
    <path d="M10 11v5.5M14 11v5.5" />
  </Line>
);

export const SearchIcon = () => (
  <Line size={14}>
    <circle cx="10.5" cy="10.5" r="6" />
    <path d="m15 15 5 5" />
  </Line>
);

export const OpenArrowIcon = () => (
  <Line>
    <path d="M9 18l6-6-6-6" />
  </Line>
);

export const BackArrowIcon = () => (
  <Line>
    <path d="M15 18l-6-6 6-6" />
  </Line>
);

export const ClearIcon = () => (
  <Line size={14}>
    <path d="M6 6l12 12M18 6 6 18" />
  </Line>
);

export const OpenFileIcon = () => <Icon name="folder" />;
