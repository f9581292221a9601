// The set writer's module pipeline, as the generation jobs use it.
export { writeModule, type WrittenModule } from "./write";
export { proofreadUnits, mapFaultsToUnits, proofModule, rewritePrompt, type Fault, type MappedFaults, type ProofResult } from "./proof";
export { solveAndReview, type SolveReview } from "./review";
export { refillDropped, refillPrompt } from "./refill";
export { solveFixRefill } from "./solve";
export { secondCheckModule, repairUnits, type SecondCheckOutcome } from "./secondCheck";
export { makeModule, makeModuleWithRemake, type MadeModule } from "./makeModule";
export { makePassageAudio, audioPlanFor, pickVoices, type AudioPlan, type PassageScript, type VoicesFor, type Synthesize } from "./passageAudio";
export { generateSections, planParts, partTitles, type GeneratedSections } from "./generate";
export { taskUnitKinds, normaliseUnitId, locateUnit, type UnitLocation } from "./units";
export * from "./types";
