// Small pieces every writer job shares: cancellation checks and the report of
// a section that a job only rechecked or gave audio.
import { cancelledText, errorText } from "../../ai/client";
import type { SetSection } from "../../model/set";
import type { SectionReport } from "../prompts";
import type { VerificationReport } from "../verificationReport";

/** Throws the cancellation text once the job's signal has fired. */
export function stopIfCancelled(signal: AbortSignal): void {
  if (signal.aborted) throw new Error(cancelledText);
}

export function isCancellation(error: unknown): boolean {
  return errorText(error) === cancelledText;
}

/** A section report with no counts: the job wrote nothing new. */
export function zeroCountReport(section: string, writer: string, checker: string, cross: boolean, record: VerificationReport): SectionReport {
  return {
    section: section as SetSection,
    writer,
    checker,
    cross,
    total: 0,
    agreed: 0,
    flagged: [],
    proofed: 0,
    reproofed: 0,
    unresolved: [],
    rekeyed: 0,
    refilled: [],
    dropped: [],
    notes: [],
    record,
  };
}
