// The panel shown in place of a screen that this version does not have yet.
import type { ReactNode } from "react";

export function UnavailableScreen({ title, children }: { title: string; children?: ReactNode }) {
  return (
    <section className="content placeholder-panel">
      <h1>{title}</h1>
      <p className="muted">이 화면은 아직 준비되지 않았습니다.</p>
      {children}
    </section>
  );
}
