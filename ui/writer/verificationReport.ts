// The verification report: the Measures of a finished section condensed per
// criterion. It is stored with the sets and travels in set files, so reading
// one back is lenient: odd members become empty values, never an exception.
import { isPlainObject, type SetSection } from "../model/set";
import { moduleLabels } from "../data/labels";
import { aiCriterionKinds, criteriaForSection, criteriaVersion } from "./criteria";
import type { SetUnit } from "./drafts";
import type { ModuleId } from "./examFormat";
import type { Measure } from "./measureTypes";

export type VerificationStatus = "sellable" | "pending" | "unsellable";

export interface ReportIdentity {
  provider: string;
  model: string;
  company: string;
}

export interface MissedUnit {
  module?: ModuleId;
  unit: string;
  value: string;
}

export interface CriterionResult {
  id: string;
  name: string;
  target: string;
  sources: string[];
  /** null when the criterion was not checked. */
  ok: boolean | null;
  value: string;
  /** Number of Measures of this criterion. */
  units: number;
  missed: MissedUnit[];
}

export interface VerificationReport {
  format: 1;
  criteriaVersion: number;
  section: string;
  status: VerificationStatus;
  reasons: string[];
  writer: ReportIdentity;
  checker: ReportIdentity | null;
  checkedAt: string;
  passed: number;
  total: number;
  criteria: CriterionResult[];
  units: SetUnit[][];
  rounds: number;
  audioPending?: true;
  edited?: true;
}

export const audioPendingReason = "음성을 아직 만들지 못한 지문이 있습니다(음성 대기).";
export const editedReason = "편집한 뒤 다시 검사하지 않았습니다.";
export const uncheckedReason = "두 번째 검증 AI의 검사를 마치지 못했습니다.";
export const noCheckerReason = "두 번째 검증 AI를 고르지 않았습니다.";
export const sameCompanyReason = "두 번째 검증 AI가 출제 AI와 같은 회사의 모델입니다.";
/** The waiting reason when the second AI could not be used. */
export function checkerFailedReason(error: string): string {
  return `두 번째 검증 AI를 쓰지 못했습니다: ${error}`;
}

const checkerReasonPrefix = "두 번째 검증 AI";

/** Module label and unit of a Measure, as reports show them. */
export function unitLabel(m: Pick<Measure, "module" | "unit">): string {
  const parts: string[] = [];
  if (m.module && Object.hasOwn(moduleLabels, m.module)) parts.push(moduleLabels[m.module]);
  if (m.unit !== "MODULE" && m.unit !== "SECTION") parts.push(m.unit);
  return parts.join(" ");
}

export interface ReportInput {
  section: SetSection;
  measures: readonly Measure[];
  /** Why the second check has not run, or null when it ran. */
  waiting: string | null;
  audioPending: boolean;
  edited: boolean;
  writer: ReportIdentity;
  checker: ReportIdentity | null;
  checkedAt?: string;
  units: SetUnit[][];
  rounds: number;
}

function passValue(measures: readonly Measure[]): string {
  if (measures.length === 0) return "해당 없음";
  if (measures.length === 1) return measures[0].value;
  return `${measures.length}개 단위 통과`;
}

function missedValue(missed: readonly Measure[]): string {
  return missed.map((m) => [unitLabel(m), m.value.trim()].filter((p) => p !== "").join(" ")).join(" / ");
}

function criterionResult(criterion: ReturnType<typeof criteriaForSection>[number], input: ReportInput): CriterionResult {
  const measures = input.measures.filter((m) => m.criterion === criterion.id);
  const missed = measures.filter((m) => !m.ok);
  const unchecked = aiCriterionKinds.includes(criterion.kind) && input.waiting !== null;
  return {
    id: criterion.id,
    name: criterion.name,
    target: criterion.target,
    sources: [...criterion.sources],
    ok: unchecked ? null : missed.length === 0,
    value: unchecked ? "미검사" : missed.length > 0 ? missedValue(missed) : passValue(measures),
    units: measures.length,
    missed: missed.map((m) => (m.module ? { module: m.module, unit: m.unit, value: m.value } : { unit: m.unit, value: m.value })),
  };
}

function statusOf(failed: boolean, waiting: boolean): VerificationStatus {
  if (failed) return "unsellable";
  return waiting ? "pending" : "sellable";
}

function failedReasons(criteria: readonly CriterionResult[]): string[] {
  return criteria.filter((c) => c.ok === false).map((c) => `${c.name}: ${c.value}`);
}

function withFlags(report: Omit<VerificationReport, "audioPending" | "edited">, audioPending: boolean, edited: boolean): VerificationReport {
  return { ...report, ...(audioPending ? { audioPending: true } : {}), ...(edited ? { edited: true } : {}) };
}

export function buildVerificationReport(input: ReportInput): VerificationReport {
  const criteria = criteriaForSection(input.section).map((c) => criterionResult(c, input));
  const reasons = failedReasons(criteria);
  if (input.waiting !== null) reasons.push(input.waiting);
  if (input.audioPending) reasons.push(audioPendingReason);
  if (input.edited) reasons.push(editedReason);
  const failed = criteria.some((c) => c.ok === false);
  const report = {
    format: 1 as const,
    criteriaVersion,
    section: input.section,
    status: statusOf(failed, input.waiting !== null || input.audioPending || input.edited),
    reasons,
    writer: input.writer,
    checker: input.checker,
    checkedAt: input.checkedAt ?? new Date().toISOString(),
    passed: criteria.filter((c) => c.ok === true).length,
    total: criteria.length,
    criteria,
    units: input.units,
    rounds: input.rounds,
  };
  return withFlags(report, input.audioPending, input.edited);
}

/** The report with its reasons and status recomputed from the stored criteria and flags. */
export function restateVerificationReport(report: VerificationReport): VerificationReport {
  const failed = report.criteria.some((c) => c.ok === false);
  const unchecked = report.criteria.some((c) => c.ok === null);
  const audioPending = report.audioPending === true;
  const edited = report.edited === true;
  const reasons = failedReasons(report.criteria);
  if (unchecked) reasons.push(report.reasons.find((r) => r.startsWith(checkerReasonPrefix)) ?? uncheckedReason);
  if (audioPending) reasons.push(audioPendingReason);
  if (edited) reasons.push(editedReason);
  const { audioPending: _dropped, ...rest } = report;
  return {
    ...rest,
    reasons,
    status: statusOf(failed, unchecked || audioPending || edited),
    ...(audioPending ? { audioPending: true } : {}),
  };
}

// ---- reading a stored report -------------------------------------------------

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

function number(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
}

function objects(value: unknown): Record<string, unknown>[] {
  return Array.isArray(value) ? value.filter(isPlainObject) : [];
}

function texts(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : [];
}

function identity(value: unknown): ReportIdentity {
  const v = isPlainObject(value) ? value : {};
  return { provider: text(v.provider), model: text(v.model), company: text(v.company) };
}

const statuses: readonly VerificationStatus[] = ["sellable", "pending", "unsellable"];
const moduleNames: readonly string[] = ["router", "lower", "upper"];

function readMissed(value: Record<string, unknown>): MissedUnit {
  const missed: MissedUnit = { unit: text(value.unit), value: text(value.value) };
  return moduleNames.includes(text(value.module)) ? { module: value.module as ModuleId, ...missed } : missed;
}

function readCriterion(value: Record<string, unknown>): CriterionResult {
  return {
    id: text(value.id),
    name: text(value.name),
    target: text(value.target),
    sources: texts(value.sources),
    ok: typeof value.ok === "boolean" ? value.ok : null,
    value: text(value.value),
    units: number(value.units),
    missed: objects(value.missed).map(readMissed),
  };
}

function readUnit(value: Record<string, unknown>): SetUnit {
  const unit = { task: text(value.task) } as SetUnit;
  if (moduleNames.includes(text(value.module))) unit.module = value.module as ModuleId;
  if (typeof value.genre === "string") unit.genre = value.genre;
  if (isPlainObject(value.speakers)) unit.speakers = value.speakers as SetUnit["speakers"];
  return unit;
}

function readUnits(value: unknown): SetUnit[][] {
  return Array.isArray(value) ? value.map((list) => objects(list).map(readUnit)) : [];
}

/**
 * The value as a report when it is an object with format 1, a text status and
 * a criteria list; otherwise null. Every other member is read leniently: a
 * non-list becomes empty, non-object entries are skipped, a non-text is "".
 */
export function readVerificationReport(value: unknown): VerificationReport | null {
  if (!isPlainObject(value) || value.format !== 1 || typeof value.status !== "string" || !Array.isArray(value.criteria)) {
    return null;
  }
  const report: VerificationReport = {
    format: 1,
    criteriaVersion: typeof value.criteriaVersion === "number" ? value.criteriaVersion : criteriaVersion,
    section: text(value.section),
    status: statuses.includes(value.status as VerificationStatus) ? (value.status as VerificationStatus) : "pending",
    reasons: texts(value.reasons),
    writer: identity(value.writer),
    checker: isPlainObject(value.checker) ? identity(value.checker) : null,
    checkedAt: text(value.checkedAt),
    passed: number(value.passed),
    total: number(value.total),
    criteria: objects(value.criteria).map(readCriterion),
    units: readUnits(value.units),
    rounds: number(value.rounds),
  };
  return withFlags(report, value.audioPending === true, value.edited === true);
}

export function overallVerificationStatus(reports: readonly Pick<VerificationReport, "status">[]): VerificationStatus {
  if (reports.length === 0) return "pending";
  if (reports.some((r) => r.status === "unsellable")) return "unsellable";
  if (reports.every((r) => r.status === "sellable")) return "sellable";
  return "pending";
}
