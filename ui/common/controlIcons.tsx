// Small line icons of controls (players, pop-ups, lists), drawn in the current text colour.
import type { ReactNode } from "react";
import { LineIcon } from "./icons";

function Icon({ children, size = 16 }: { children: ReactNode; size?: number }) {
  return (
    <LineIcon size={size} strokeWidth={2}>
      {children}
    </LineIcon>
  );
}

export const BackIcon = () => (
  <Icon>
    <path d="M15 18l-6-6 6-6" />
  </Icon>
);
export const NextIcon = () => (
  <Icon>
    <path d="M9 18l6-6-6-6" />
  </Icon>
);
export const ClockIcon = () => (
  <Icon>
    <circle cx="12" cy="12" r="9" />
    <path d="M12 7v5l3 2" />
  </Icon>
);
export const SpeakerIcon = () => (
  <Icon>
    <path d="M11 5L6 9H2v6h4l5 4V5z" />
    <path d="M15.5 8.5a5 5 0 010 7" />
    <path d="M19 5a10 10 0 010 14" />
  </Icon>
);
export const StopIcon = () => (
  <Icon>
    <rect x="6" y="6" width="12" height="12" rx="1" />
  </Icon>
);
export const FlagIcon = () => (
  <Icon>
    <path d="M5 21V4" />
    <path d="M5 4h11l-2 4 2 4H5" />
  </Icon>
);
export const AlertIcon = () => (
  <Icon>
    <path d="M12 3l9 16H3L12 3z" />
    <path d="M12 10v4" />
    <path d="M12 17h.01" />
  </Icon>
);
export const CheckIcon = () => (
  <Icon>
    <path d="M5 12l5 5 9-10" />
  </Icon>
);
export const CrossIcon = () => (
  <Icon>
    <path d="M6 6l12 12M18 6L6 18" />
  </Icon>
);
export const RetryIcon = () => (
  <Icon>
    <path d="M3 12a9 9 0 109-9" />
    <path d="M3 4v5h5" />
  </Icon>
);
export const HighlighterIcon = () => (
  <Icon>
    <path d="M4 20h6" />
    <path d="M14 4l6 6-8 8H6v-6z" />
  </Icon>
);
export const NoteIcon = () => (
  <Icon>
    <path d="M4 20l4-1 11-11-3-3L5 16z" />
  </Icon>
);
export const EraseIcon = () => (
  <Icon>
    <path d="M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13" />
  </Icon>
);
export const DownloadIcon = () => (
  <Icon size={14}>
    <path d="M12 4v11" />
    <path d="M7 10l5 5 5-5" />
    <path d="M5 20h14" />
  </Icon>
);
