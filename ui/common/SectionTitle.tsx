// A settings section's heading with its hint icon and anything shown beside it.
import type { ReactNode } from "react";
import { HintIcon } from "./HintIcon";

export function SectionTitle({ title, hint, children }: { title: string; hint?: string; children?: ReactNode }) {
  return (
    <h3 className="section-title">
      {title}
      {hint && <HintIcon text={hint} />}
      {children}
    </h3>
  );
}
