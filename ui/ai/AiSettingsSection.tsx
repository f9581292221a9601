// The AI tab of the settings page: which command-line tool does the text
// work, with which model, effort and tier; the set writer's second checker;
// and the Gemini key and sound models (VoiceSettings).
import { memo, useCallback, useEffect, useMemo, useState } from "react";
import { DropdownSelect } from "../common/DropdownSelect";
import { errorText } from "../common/errorText";
import { tipProps } from "../common/pressedTitle";
import { keepsTypingFocus } from "../common/typingFocus";
import { SegmentedChoice } from "../common/SegmentedTabs";
import { aiComplete, checkCliStatus, listCliModels, type CliStatus } from "./client";
import {
  cliEffortNotes,
  cliLoginHints,
  cliModelNotes,
  cliRunNotes,
  connectionReport,
  isStaleModel,
  modelSuggestions,
} from "./aiSettingsTexts";
import { formatCheckedAt, storeModelList, useModelCatalog } from "./modelCatalog";
import {
  builtinModels,
  cliProviders,
  codexSpeedTiers,
  effortLevels,
  loadAiSettings,
  saveAiSettings,
  verifierSettings,
  type AiSettings,
  type CliProviderId,
  type PerProvider,
} from "./settings";
import { SectionTitle } from "../common/SectionTitle";
import { useSectionAction } from "./sectionAction";
import { VoiceSettings } from "./VoiceSettings";
import "./aiSettings.css";

type Action = "cli" | "models" | "test";
type CheckResult = CliStatus | { error: string };

const isStatus = (r: CheckResult | undefined): r is CliStatus => r !== undefined && !("error" in r);
const isUsable = (r: CheckResult | undefined) => isStatus(r) && r.loggedIn !== false;

function StatusBadge({ result }: { result: CheckResult | undefined }) {
  if (result === undefined) return null;
  if (!isStatus(result)) return <span className="pill">없음</span>;
  if (result.loggedIn === false) return <span className="pill">로그인 안 됨</span>;
  return <span className="pill ok">사용 가능</span>;
}

function statusLine(status: CliStatus): string {
  let line = status.path;
  if (status.version) line += ` · ${status.version}`;
  if (status.loggedIn === true) line += ` · 로그인됨${status.account ? ` (${status.account})` : ""}`;
  if (status.loggedIn === null) line += " · 로그인 상태를 확인하지 못했습니다";
  return line;
}

const StatusDetail = memo(function StatusDetail({ provider, result }: { provider: CliProviderId; result: CheckResult | undefined }) {
  // The status line's room is kept while the tool is looked up (a second or
  // two), so what lies below does not move under the pointer when it arrives.
  if (result === undefined) return <p className="muted cli-status" aria-hidden="true">&nbsp;</p>;
  if (!isStatus(result)) return <p className="error">{result.error}</p>;
  return (
    <>
      <p className="muted cli-status">{statusLine(result)}</p>
      {result.loggedIn === false && <p className="error">{cliLoginHints[provider]}</p>}
    </>
  );
});

const ModelChips = memo(function ModelChips({ models, current, stale, onPick }: { models: string[]; current: string; stale: boolean; onPick: (m: string) => void }) {
  return (
    <div className="model-chips">
      {models.map((m) => {
        const on = m === current.trim();
        return (
          <button key={m} type="button" className={`chip${on ? " on" : ""}${on && stale ? " stale" : ""}`} onClick={() => onPick(m)}>
            {m}
          </button>
        );
      })}
    </div>
  );
});

/** A field's suggested models. */
const ModelOptions = memo(function ModelOptions({ id, models }: { id: string; models: string[] }) {
  return (
    <datalist id={id}>
      {models.map((m) => <option key={m} value={m} />)}
    </datalist>
  );
});

function VerifierPicker({ settings, lists, onChange }: {
  settings: AiSettings;
  lists: Partial<Record<string, string[]>>;
  onChange: (verifier: AiSettings["verifier"]) => void;
}) {
  const { provider, model } = settings.verifier;
  const choice = verifierSettings(settings);
  const suggestions = provider ? modelSuggestions(lists[provider], builtinModels[provider], model) : [];
  return (
    <div className="verifier-pick">
      <SectionTitle title="두 번째 검증 AI"
        hint="AI로 세트를 만들 때 출제 AI와 다른 회사의 모델이 문항을 한 번 더 검증합니다. 이 PC에 로그인된 다른 CLI를 고르세요." />
      <div className="accent-row">
        <DropdownSelect plain placeholder="고르지 않음" value={provider}
          options={cliProviders.map((p) => ({ key: p.id, text: p.label }))}
          onChange={(key) => onChange({ provider: (key as CliProviderId | ""), model: key === provider ? model : "" })} />
        <input className="field" list="verifier-models" value={model} placeholder="비우면 CLI 기본 모델" disabled={!provider}
          aria-label="검증 AI 모델" onChange={(e) => onChange({ provider, model: e.target.value.trim() })} />
        <ModelOptions id="verifier-models" models={suggestions} />
      </div>
      {provider && "reason" in choice && <p className="warning">{choice.reason}</p>}
    </div>
  );
}

export function AiSettingsSection() {
  const [settings, setSettings] = useState<AiSettings>(() => loadAiSettings());
  const [checks, setChecks] = useState<Partial<Record<CliProviderId, CheckResult>>>({});
  const { action, message, setMessage, run } = useSectionAction<Action>();
  const catalog = useModelCatalog();
  const provider = settings.provider;
  const check = checks[provider];

  const update = useCallback((change: (s: AiSettings) => AiSettings) => {
    setSettings((current) => {
      const next = change(current);
      saveAiSettings(next);
      return next;
    });
  }, []);
  const updateVoice = useCallback((partial: Partial<AiSettings>) => update((s) => ({ ...s, ...partial })), [update]);
  const setPerProvider = useCallback(
    (field: "models" | "cliPaths" | "effort" | "speed", value: string) =>
      update((s) => ({ ...s, [field]: { ...s[field], [s.provider]: value } as PerProvider })),
    [update],
  );

  const checkStatus = (current: AiSettings, which: CliProviderId) =>
    run("cli", async () => {
      let result: CheckResult;
      try {
        result = await checkCliStatus(current, which);
        if (result.models.length > 0) storeModelList(which, result.models);
      } catch (error) {
        result = { error: errorText(error) };
      }
      setChecks((all) => ({ ...all, [which]: result }));
    });

  useEffect(() => {
    if (check === undefined && action === null) void checkStatus(settings, provider);
    // Looks the shown tool up whenever it has no result yet.
  }, [provider, check === undefined, action === null]);

  const fetchModels = () =>
    run("models", async () => {
      const list = await listCliModels(settings);
      if (list.length === 0) return { kind: "error", text: "사용할 수 있는 모델이 없습니다." };
      storeModelList(provider, list);
      if (!settings.models[provider].trim()) setPerProvider("models", list[0]);
      return { kind: "ok", text: `모델 ${list.length}개를 불러왔습니다.` };
    });

  const testConnection = () =>
    run("test", async () => {
      const reply = await aiComplete(settings, "Reply with exactly one word.", "Say OK.");
      return { kind: "ok", text: connectionReport(reply.model, reply.text) };
    });

  const listed = catalog.lists[provider];
  const model = settings.models[provider];
  const stale = isStaleModel(listed, model);
  const suggestions = useMemo(() => modelSuggestions(listed, builtinModels[provider], model), [listed, provider, model]);
  const pickModel = useCallback((m: string) => setPerProvider("models", m), [setPerProvider]);
  const busy = action !== null;

  return (
    <div className="ai-settings">
      <SectionTitle title="제공사"
        hint="오답 해설, 단어 풀이와 Writing·Speaking 첨삭에 쓰는 AI입니다. 이 PC에 설치되어 로그인된 CLI를 앱이 실행하므로 API 키 없이 구독 한도를 씁니다. 소리를 다루는 기능은 아래 음성 설정의 Gemini 키를 씁니다." />
      <div className="provider-pick">
        <DropdownSelect plain required value={provider}
          options={cliProviders.map((p) => ({ key: p.id, text: p.label + (isUsable(checks[p.id]) ? " ✓" : "") }))}
          onChange={(key) => {
            update((s) => ({ ...s, provider: key as CliProviderId }));
            setMessage(null);
          }} />
      </div>

      <SectionTitle title="실행 파일" hint={cliRunNotes[provider]}>
        <StatusBadge result={check} />
      </SectionTitle>
      <div className="accent-row">
        <input className="field wide" value={settings.cliPaths[provider]} placeholder="비우면 PATH와 기본 설치 위치에서 찾음"
          aria-label="실행 파일 경로" spellCheck={false}
          onChange={(e) => setPerProvider("cliPaths", e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter" && !busy) void checkStatus(settings, provider);
          }} />
        <button type="button" className="btn" disabled={busy} {...keepsTypingFocus(() => void checkStatus(settings, provider))}>
          <span className={action === "cli" ? "refresh spin" : "refresh"} aria-hidden="true">↻</span> 상태 확인
        </button>
      </div>
      <StatusDetail provider={provider} result={check} />

      <SectionTitle title="모델" hint={cliModelNotes[provider]}>
        {listed && catalog.checkedAt > 0 && <span className="muted checked-at">· 목록 확인 {formatCheckedAt(catalog.checkedAt)}</span>}
      </SectionTitle>
      <div className="accent-row">
        <input className="field wide" list="cli-models" value={model} placeholder="비우면 CLI 기본 모델" aria-label="모델"
          spellCheck={false} onChange={(e) => setPerProvider("models", e.target.value.trim())} />
        <ModelOptions id="cli-models" models={suggestions} />
        {provider !== "claude-cli" && (
          <button type="button" className="btn" disabled={busy} {...keepsTypingFocus(() => void fetchModels())}>
            <span className={action === "models" ? "refresh spin" : "refresh"} aria-hidden="true">↻</span> 목록 불러오기
          </button>
        )}
      </div>
      <ModelChips models={suggestions} current={model} stale={stale} onPick={pickModel} />
      {stale && (
        <p className="warning">이 모델은 지금 목록에 없습니다. 이름이 바뀌었거나 더는 제공되지 않을 수 있으니 다른 모델을 고르세요.</p>
      )}

      <SectionTitle title="추론 강도" hint={cliEffortNotes[provider]} />
      <div className="settings-row">
        <SegmentedChoice small choices={[{ id: "", label: "기본" }, ...effortLevels.map((e) => ({ id: e, label: e }))]}
          current={settings.effort[provider]} onPick={(e) => setPerProvider("effort", e)} />
        <span className="muted">높을수록 꼼꼼하고 느림</span>
      </div>

      {provider === "codex-cli" && (
        <>
          <SectionTitle title="속도"
            hint="Codex의 service_tier입니다. priority는 대기 시간이 짧은 대신 요금이 높고, flex는 한가할 때 처리되어 느리지만 쌉니다. 비우면 config.toml의 값입니다." />
          <div className="settings-row">
            <SegmentedChoice small choices={codexSpeedTiers} current={settings.speed["codex-cli"]} onPick={(t) => setPerProvider("speed", t)} />
          </div>
        </>
      )}

      <div className="toolbar ai-test">
        <button type="button" className="btn primary" disabled={busy || !isUsable(check)} {...keepsTypingFocus(() => void testConnection())}
          {...tipProps("짧은 요청 하나를 보내 CLI와 모델을 확인합니다 (구독 한도에서 소량 차감).")}>
          {action === "test" ? "확인 중…" : "연결 테스트"}
        </button>
      </div>
      <VerifierPicker settings={settings} lists={catalog.lists} onChange={(verifier) => update((s) => ({ ...s, verifier }))} />
      {message && <p className={message.kind === "ok" ? "success" : "error"} role="status">{message.text}</p>}

      <VoiceSettings speechModel={settings.speechModel} ttsModel={settings.ttsModel} onChange={updateVoice} />
    </div>
  );
}
