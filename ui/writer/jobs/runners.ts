// The job bodies the writer's store runs, by kind.
import { runAudioJob } from "./audioJob";
import { runGenerationJob } from "./generationJob";
import type { WriterRunners } from "./jobTypes";
import { runRecheckJob } from "./recheckJob";

export const writerRunners: WriterRunners = {
  generation: runGenerationJob,
  recheck: runRecheckJob,
  audio: runAudioJob,
};
