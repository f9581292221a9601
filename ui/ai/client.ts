// The page's one doorway to the core's AI commands: one thin wrapper per
// command; errors are the core's texts, unchanged.
import { invoke } from "../data/bridge";
import type { AiSettings, CliProviderId } from "./settings";

export { errorText } from "../common/errorText";

/** The error text of a cancelled AI run; callers compare against it. */
export const cancelledText = "취소했습니다.";

export interface CompleteRequest {
  provider: CliProviderId;
  model: string;
  cliPath: string | null;
  effort: string;
  speed: string;
  system: string;
  prompt: string;
  job?: string;
}

export interface CompleteReply {
  text: string;
  model: string;
  inputTokens: number | null;
  outputTokens: number | null;
}

export interface CliStatus {
  path: string;
  version: string | null;
  loggedIn: boolean | null;
  account: string | null;
  models: string[];
}

function pathOrNull(path: string | undefined): string | null {
  return path ? path : null;
}

export interface KeyStatus {
  /** A Gemini key is stored. */
  gemini: boolean;
  /** It is stored in a locked keyring: reading it would ask the learner to unlock. */
  locked: boolean;
}

/** Learnt without unlocking the keyring, so it never shows the desktop's prompt. */
export async function geminiKeyStatus(): Promise<KeyStatus> {
  const status = await invoke<{ gemini?: unknown; locked?: unknown }>("ai_key_status");
  return { gemini: status?.gemini === true, locked: status?.locked === true };
}

export async function hasGeminiKey(): Promise<boolean> {
  return (await geminiKeyStatus()).gemini;
}

export async function saveGeminiKey(key: string): Promise<void> {
  await invoke("ai_set_key", { provider: "gemini", key });
}

export async function deleteGeminiKey(): Promise<void> {
  await invoke("ai_delete_key", { provider: "gemini" });
}

export function listGeminiModels(): Promise<string[]> {
  return invoke<string[]>("ai_list_models", { provider: "gemini", cliPath: null });
}

export function listCliModels(settings: AiSettings): Promise<string[]> {
  return invoke<string[]>("ai_list_models", {
    provider: settings.provider,
    cliPath: pathOrNull(settings.cliPaths[settings.provider]),
  });
}

export function checkCliStatus(settings: AiSettings, provider: CliProviderId): Promise<CliStatus> {
  return invoke<CliStatus>("ai_cli_status", { provider, path: pathOrNull(settings.cliPaths[provider]) });
}

/** The request of `aiComplete`; the `job` key is there only for a non-empty job id. */
export function completeRequest(
  settings: AiSettings,
  system: string,
  prompt: string,
  options: { job?: string } = {},
): CompleteRequest {
  const provider = settings.provider;
  const request: CompleteRequest = {
    provider,
    model: settings.models[provider],
    cliPath: pathOrNull(settings.cliPaths[provider]),
    effort: settings.effort[provider] ?? "",
    speed: settings.speed[provider] ?? "",
    system,
    prompt,
  };
  if (options.job) request.job = options.job;
  return request;
}

export function aiComplete(
  settings: AiSettings,
  system: string,
  prompt: string,
  options: { job?: string } = {},
): Promise<CompleteReply> {
  return invoke<CompleteReply>("ai_complete", { req: completeRequest(settings, system, prompt, options) });
}

export async function cancelAiJob(job: string): Promise<void> {
  await invoke("ai_cancel_job", { job });
}

export async function endAiJob(job: string): Promise<void> {
  await invoke("ai_end_job", { job });
}
