// One check result of the set writer's measures and second checks.
import type { SetModule } from "../model/set";

export interface Measure {
  /** Criterion id of the catalogue. */
  criterion: string;
  /** What the Measure is about: C1, D1.2, L3, W4, EMAIL, MODULE, SECTION ... */
  unit: string;
  /** Short text shown to people. */
  value: string;
  ok: boolean;
  /** English instruction for the writer; present only when ok is false. */
  fix?: string;
  /** Present when the Measure belongs to one module of a reading or listening set. */
  module?: SetModule;
}

export function measure(criterion: string, unit: string, ok: boolean, value: string, fix: string): Measure {
  return ok ? { criterion, unit, value, ok } : { criterion, unit, value, ok, fix };
}
