// The set writer's sidebar entry in the window's own web view: the page root
// mounted as the window shows it, the entry clicked, the writer's page and its
// form shown. Every figure is 1 when the check holds (the GUI test reads them).
import { createElement } from "react";
import { createRoot } from "react-dom/client";
import "../shell/styles.css";
import { App } from "../shell/App";

const waitMs = 20_000;

function waitFor<T>(find: () => T | null | undefined): Promise<T | null> {
  return new Promise((resolve) => {
    const started = performance.now();
    const poll = () => {
      const found = find();
      if (found) return resolve(found);
      if (performance.now() - started > waitMs) return resolve(null);
      setTimeout(poll, 50);
    };
    poll();
  });
}

export async function run(): Promise<Record<string, number>> {
  const host = document.createElement("div");
  document.body.append(host);
  createRoot(host).render(createElement(App));
  const entry = await waitFor(() =>
    [...host.querySelectorAll<HTMLButtonElement>(".sidebar .nav-item")].find((b) => b.textContent?.trim() === "세트 만들기"),
  );
  const group = entry?.closest(".nav-group")?.querySelector(".nav-heading")?.textContent ?? "";
  entry?.click();
  const heading = await waitFor(() => host.querySelector(".writer-page h1"));
  const form = await waitFor(() => host.querySelector(".writer-form"));
  return {
    writer_entry: entry ? 1 : 0,
    entry_in_library_group: group === "라이브러리" ? 1 : 0,
    writer_page: heading?.textContent === "세트 만들기" ? 1 : 0,
    entry_active: entry?.getAttribute("aria-current") === "page" ? 1 : 0,
    form_shown: form ? 1 : 0,
  };
}
