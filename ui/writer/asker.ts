// Ties every ask of a writer job to its job id and abort signal, so a
// cancelled job stops at the next ask boundary even when a reply arrives late.
import { aiComplete, cancelledText, type CompleteReply } from "../ai/client";
import type { AiSettings } from "../ai/settings";

export interface AskerJob {
  id: string;
  signal: AbortSignal;
}

export interface Asker {
  /** Throws the cancellation text when the job was cancelled. */
  stop(): void;
  ask(settings: AiSettings, system: string, prompt: string): Promise<string>;
}

type Complete = (settings: AiSettings, system: string, prompt: string, options: { job?: string }) => Promise<CompleteReply>;

export function makeAsker(job: AskerJob, complete: Complete = aiComplete): Asker {
  const stop = () => {
    if (job.signal.aborted) throw new Error(cancelledText);
  };
  return {
    stop,
    async ask(settings, system, prompt) {
      stop();
      const reply = await complete(settings, system, prompt, { job: job.id });
      stop();
      return reply.text;
    },
  };
}
