// The job bodies the writer's store runs, by kind.
import type { WriterRunners } from "./jobTypes";
import { runRecheckJob } from "./recheckJob";

const notReady = () => Promise.reject(new Error("세트 만들기가 아직 준비되지 않았습니다."));

export const writerRunners: WriterRunners = {
  generation: notReady,
  recheck: runRecheckJob,
  audio: notReady,
};
