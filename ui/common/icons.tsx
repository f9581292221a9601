// The frame's line icons, drawn on a 24-unit grid in the current text colour.
import type { ReactNode } from "react";

export type IconName =
  | "house"
  | "shelves"
  | "book"
  | "headphones"
  | "pen"
  | "microphone"
  | "chart"
  | "folder"
  | "compass"
  | "sparkle"
  | "gear"
  | "document"
  | "eye"
  | "close"
  | "minimize"
  | "maximize";

function gearTeeth(): string {
  const teeth: string[] = [];
  for (let i = 0; i < 8; i++) {
    const angle = (i * Math.PI) / 4;
    const at = (r: number) => `${(12 + r * Math.cos(angle)).toFixed(2)} ${(12 + r * Math.sin(angle)).toFixed(2)}`;
    teeth.push(`M${at(6.5)}L${at(9.5)}`);
  }
  return teeth.join("");
}

const drawings: Record<IconName, ReactNode> = {
  house: (
    <>
      <path d="M3 10.5 12 3l9 7.5" />
      <path d="M5.5 9v11.5H10v-6h4v6h4.5V9" />
    </>
  ),
  shelves: (
    <>
      <path d="M2.5 21h19" />
      <rect x="4" y="4" width="4" height="17" rx="0.5" />
      <rect x="9.5" y="7" width="4" height="14" rx="0.5" />
      <path d="m15.2 8.6 3.7-1 3.3 12.3-3.7 1z" />
    </>
  ),
  book: (
    <>
      <path d="M2.5 5.5c3-1 6.2-.8 9.5 1.2 3.3-2 6.5-2.2 9.5-1.2v13c-3-1-6.2-.8-9.5 1.2-3.3-2-6.5-2.2-9.5-1.2z" />
      <path d="M12 6.7v13" />
    </>
  ),
  headphones: (
    <>
      <path d="M4 15.5V12a8 8 0 0 1 16 0v3.5" />
      <path d="M4 14.5h3.5v6H5.2A1.2 1.2 0 0 1 4 19.3z" />
      <path d="M20 14.5h-3.5v6h2.3a1.2 1.2 0 0 0 1.2-1.2z" />
    </>
  ),
  pen: (
    <>
      <path d="M4 21h16" />
      <path d="m14.5 4 3.5 3.5L8.5 17H5v-3.5z" />
    </>
  ),
  microphone: (
    <>
      <rect x="9" y="3" width="6" height="11" rx="3" />
      <path d="M5.5 11a6.5 6.5 0 0 0 13 0" />
      <path d="M12 17.5V21M9 21h6" />
    </>
  ),
  chart: (
    <>
      <path d="M4 4v16h16" />
      <path d="m7.5 15 3.5-4 3 2.5 5-6" />
    </>
  ),
  folder: (
    <>
      <path d="M3.5 19V5.8a.8.8 0 0 1 .8-.8h4.6l2 2.2h6.8a.8.8 0 0 1 .8.8v2" />
      <path d="M3.5 19h15.8l2.3-7.7a.8.8 0 0 0-.8-1H7a.8.8 0 0 0-.8.6z" />
    </>
  ),
  compass: (
    <>
      <circle cx="12" cy="12" r="9" />
      <path d="m15.8 8.2-2.2 5.4-5.4 2.2 2.2-5.4z" />
    </>
  ),
  sparkle: (
    <>
      <path d="M12 3.5 13.9 9.6 20 11.5 13.9 13.4 12 19.5 10.1 13.4 4 11.5 10.1 9.6z" />
      <path d="M18.5 3v3M17 4.5h3" />
    </>
  ),
  gear: (
    <>
      <circle cx="12" cy="12" r="6.5" />
      <circle cx="12" cy="12" r="2.5" />
      <path d={gearTeeth()} strokeWidth="3" strokeLinecap="butt" />
    </>
  ),
  document: (
    <>
      <path d="M6 3h8l4 4v14H6z" />
      <path d="M14 3v4h4M9 12h6M9 16h6" />
    </>
  ),
  eye: (
    <>
      <path d="M2.5 12S6 5.5 12 5.5 21.5 12 21.5 12 18 18.5 12 18.5 2.5 12 2.5 12z" />
      <circle cx="12" cy="12" r="3" />
    </>
  ),
  close: <path d="M6 6l12 12M18 6 6 18" />,
  minimize: <path d="M5 12h14" />,
  maximize: <path d="M12 5v14M5 12h14" />,
};

/** The 24-unit line-icon frame that every icon of the page is drawn in. */
export function LineIcon({ children, size = 16, strokeWidth = 1.8 }: { children: ReactNode; size?: number; strokeWidth?: number }) {
  return (
    <svg
      className="icon"
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={strokeWidth}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      {children}
    </svg>
  );
}

export function Icon({ name, size = 16, strokeWidth = 1.8 }: { name: IconName; size?: number; strokeWidth?: number }) {
  return (
    <LineIcon size={size} strokeWidth={strokeWidth}>
      {drawings[name]}
    </LineIcon>
  );
}
