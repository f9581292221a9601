// A transport in place of the core for the set writer's pipeline tests: it
// answers `ai_complete` by the role that the system text names and `ai_tts`
// with an archived name, and logs every ask in order. Replies come from
// queues per role, then from the role's default; an unset role fails.
import type { InvokeArgs, Transport } from "../data/bridge";
import { solverItems } from "../writer/pipeline/units";
import type { SectionDraft } from "../writer/draftMeasures";
import type { SetSection } from "../model/set";
import { editorSystem, proofreaderSystem, solverSystem, writerSystem } from "../writer/prompts";
import { blindSolverSystem, optionsOnlySystem, reviewerSystem, secondCheckItems } from "../writer/secondChecks";
import { moduleDraftOf } from "../writer/pipeline/units";

export type AiRole = "writer" | "proofreader" | "solver" | "editor" | "blind" | "optionsOnly" | "reviewer";

const roles: readonly [string, AiRole][] = [
  [writerSystem, "writer"],
  [proofreaderSystem, "proofreader"],
  [solverSystem, "solver"],
  [editorSystem, "editor"],
  [blindSolverSystem, "blind"],
  [optionsOnlySystem, "optionsOnly"],
  [reviewerSystem, "reviewer"],
];

export interface LoggedAsk {
  role: AiRole;
  provider: string;
  job: string | undefined;
  prompt: string;
  /** The prompt's first line. */
  first: string;
}

/** A reply text, a failure, or a function of the ask giving either. */
export type Answer = string | { error: string } | ((ask: LoggedAsk) => string | { error: string });

export interface TtsCall {
  model: string;
  turns: { speaker: string; text: string }[];
  voices: Record<string, string>;
}

export interface KnownDraft {
  section: SetSection;
  draft: SectionDraft;
}

export class ScriptedAi implements Transport {
  readonly asks: LoggedAsk[] = [];
  readonly tts: TtsCall[] = [];
  readonly defaults: Partial<Record<AiRole, Answer>> = {
    proofreader: JSON.stringify({ faults: [] }),
    reviewer: JSON.stringify({ faults: [] }),
  };
  /** Called after an ask is logged and before it is answered. */
  onAsk: (ask: LoggedAsk) => void = () => {};
  /** Answers `ai_tts`: an archived name, or a failure. */
  ttsAnswer: (call: TtsCall, index: number) => string | { error: string } = (_call, i) => `aud-${String(i).padStart(32, "0")}.mp3`;
  private readonly queues = new Map<AiRole, Answer[]>();
  private previous: Transport | undefined;

  install(): this {
    this.previous = globalThis.__quarrowTransport;
    globalThis.__quarrowTransport = this;
    return this;
  }

  uninstall(): void {
    globalThis.__quarrowTransport = this.previous;
  }

  queue(role: AiRole, ...answers: Answer[]): this {
    this.queues.set(role, [...(this.queues.get(role) ?? []), ...answers]);
    return this;
  }

  /** Blind solves (the writer's and the checker's) that answer every known item with its key. */
  solveWithKeys(drafts: readonly KnownDraft[]): this {
    this.defaults.solver = ({ prompt }) => {
      const answers: Record<string, string> = {};
      for (const { section, draft } of drafts) {
        for (const item of solverItems(section, draft)) if (prompt.includes(`### ${item.id}\n${item.show}\n`)) answers[item.id] = item.key;
      }
      return JSON.stringify({ answers, unsure: [] });
    };
    this.defaults.blind = ({ prompt }) => {
      const items = drafts.flatMap(({ section, draft }) =>
        secondCheckItems(moduleDraftOf(section, draft)).filter((item) =>
          prompt.includes(item.kind === "build" ? `### ${item.id}\nSpeaker: ${item.prompt}\n` : `### ${item.id}\n${item.context}\n\nQ: ${item.prompt}\n`),
        ),
      );
      return JSON.stringify({ items: items.map((item) => ({ id: item.id, answer: item.key, unsure: false })) });
    };
    return this;
  }

  asksOf(role: AiRole): LoggedAsk[] {
    return this.asks.filter((ask) => ask.role === role);
  }

  async invoke(cmd: string, args?: InvokeArgs): Promise<unknown> {
    const req = (args as { req?: Record<string, unknown> } | undefined)?.req ?? {};
    if (cmd === "ai_complete") return this.complete(req);
    if (cmd === "ai_tts") {
      const call = { model: String(req.model), turns: req.turns as TtsCall["turns"], voices: req.voices as Record<string, string> };
      this.tts.push(call);
      const answer = this.ttsAnswer(call, this.tts.length - 1);
      if (typeof answer !== "string") throw new Error(answer.error);
      return { name: answer, duration: 1, words: "" };
    }
    throw new Error(`Command ${cmd} not found`);
  }

  async listen(): Promise<() => void> {
    return () => {};
  }

  private async complete(req: Record<string, unknown>): Promise<unknown> {
    const system = String(req.system);
    const role = roles.find(([text]) => text === system)?.[1];
    if (!role) throw new Error(`unknown system text: ${system.slice(0, 40)}`);
    const prompt = String(req.prompt);
    const ask: LoggedAsk = { role, provider: String(req.provider), job: req.job as string | undefined, prompt, first: prompt.split("\n")[0] };
    this.asks.push(ask);
    this.onAsk(ask);
    const answer = this.queues.get(role)?.shift() ?? this.defaults[role];
    if (answer === undefined) throw new Error(`no answer for the ${role}`);
    const reply = typeof answer === "function" ? answer(ask) : answer;
    if (typeof reply !== "string") throw new Error(reply.error);
    return { text: reply, model: "", inputTokens: null, outputTokens: null };
  }
}
