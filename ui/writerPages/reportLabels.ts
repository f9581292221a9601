// Words the writer's screens share for reports and sections.
import type { VerificationReport, VerificationStatus } from "../writer/verificationReport";
import { providerLabel } from "../ai/settings";
import { writerSections } from "../writer/prompts";

export const statusLabels: Record<VerificationStatus, string> = {
  sellable: "통과",
  pending: "보류",
  unsellable: "기준 미달",
};

export function writerSectionLabel(section: string): string {
  return writerSections.find((s) => s.id === section)?.label ?? section;
}

/** "Claude Code · opus" for an identity of a report; the model left out when empty. */
export function identityText(identity: VerificationReport["writer"] | null): string {
  if (!identity || identity.provider === "") return "없음";
  const name = providerLabel(identity.provider);
  return identity.model === "" ? name : `${name} · ${identity.model}`;
}

/** A stored UTC time (ISO or the database's form) in local time, as YYYY-MM-DD HH:MM. */
export function localTimeText(stored: string): string {
  const iso = /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/.test(stored) ? `${stored.replace(" ", "T")}Z` : stored;
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return stored;
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())} ${pad(date.getHours())}:${pad(date.getMinutes())}`;
}
