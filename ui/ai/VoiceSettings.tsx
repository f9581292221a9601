// The sound part of the AI settings: the Gemini key, the listening and
// speech models, and the voice tests.
import { memo, useEffect, useRef, useState, type ReactNode } from "react";
import { errorText } from "../common/errorText";
import { keepTypedAfter } from "../common/fieldValue";
import { keepsTypingFocus } from "../common/typingFocus";
import { releaseMedia } from "../common/mediaRelease";
import { HintIcon } from "../common/HintIcon";
import { openExternalLink, outsideAddresses } from "../common/outsideLinks";
import { audioObjectUrl } from "../data/audio";
import { voiceTestScript, voiceTests, modelSuggestions, type VoiceTestId } from "./aiSettingsTexts";
import { deleteGeminiKey, geminiKeyStatus, listGeminiModels, saveGeminiKey, type KeyStatus } from "./client";
import { storeGeminiModels, useModelCatalog } from "./modelCatalog";
import { speechModels, ttsModels, type AiSettings } from "./settings";
import { useSectionAction, type SectionMessage } from "./sectionAction";
import { synthesizeSpeech } from "./speech";
import { SectionTitle } from "../common/SectionTitle";

type Action = "key" | "models" | VoiceTestId;

const keyringName = "시스템 키링(Secret Service)";

/** The key's badge: a key in a locked keyring is stored, and the lock is named. */
export function keyBadgeText(status: KeyStatus): string {
  if (!status.gemini) return "키 없음";
  return status.locked ? "키 저장됨 · 키링 잠김" : "키 저장됨";
}

/** Plays an archived audio file once in a hidden audio element. */
async function playArchived(name: string): Promise<void> {
  const url = await audioObjectUrl(name);
  const audio = new Audio(url);
  const release = () => {
    releaseMedia(audio);
    URL.revokeObjectURL(url);
  };
  audio.addEventListener("ended", release, { once: true });
  audio.addEventListener("error", release, { once: true });
  await audio.play().catch((error) => {
    release();
    throw error;
  });
}

function ModelField({ label, hint, value, list, id, onChange }: {
  label: string;
  hint?: string;
  value: string;
  list: string[];
  id: string;
  onChange: (value: string) => void;
}) {
  return (
    <>
      <span className="engine-model">
        {label}
        {hint && <HintIcon text={hint} />}
      </span>
      <input className="field" list={id} value={value} aria-label={label} spellCheck={false} onChange={(e) => onChange(e.target.value)} />
      <datalist id={id}>
        {list.map((m) => <option key={m} value={m} />)}
      </datalist>
    </>
  );
}

/** The key's field and its save button: the field keeps its text, so a key renders this row alone. */
function KeyField({ hasKey, busy, onSave, onEdit, children }: {
  hasKey: boolean | null;
  busy: boolean;
  /** Stores `key`, what the field holds at the press; `clear` then leaves in it what was typed since and gives that. */
  onSave: (key: string, clear: () => string) => void;
  /** A key reached the field. */
  onEdit: () => void;
  children: ReactNode;
}) {
  const field = useRef<HTMLInputElement>(null);
  const [keyText, setKeyText] = useState("");
  const canSave = keyText.trim() !== "" && !busy;
  const save = () => {
    const input = field.current;
    if (!input || input.value.trim() === "" || busy) return;
    const key = input.value;
    onSave(key, () => {
      const rest = keepTypedAfter(input, key);
      setKeyText(rest);
      return rest;
    });
  };
  return (
    <div className="accent-row">
      <input ref={field} className="field wide" type="password" autoComplete="off" spellCheck={false} aria-label="Gemini API 키"
        placeholder={hasKey ? "새 키로 바꾸려면 입력" : "Google AI Studio에서 발급한 API 키"} value={keyText}
        onChange={(e) => {
          setKeyText(e.target.value);
          onEdit();
        }}
        onKeyDown={(e) => {
          if (e.key === "Enter") save();
        }} />
      <button type="button" className="btn" disabled={!canSave} {...keepsTypingFocus(save)}> 저장</button>
      {children}
    </div>
  );
}

type VoiceModels = Pick<AiSettings, "speechModel" | "ttsModel">;

/** Rendered again only when its models change: the section's other fields do not reach it. */
export const VoiceSettings = memo(function VoiceSettings({ speechModel, ttsModel, onChange }: VoiceModels & { onChange: (partial: Partial<VoiceModels>) => void }) {
  const [keyStatus, setKeyStatus] = useState<KeyStatus | null>(null);
  const hasKey = keyStatus?.gemini ?? null;
  const catalog = useModelCatalog();
  const mounted = useRef(true);

  // Asked without unlocking, also after every action: an action that needed
  // the key may have unlocked the keyring through the desktop's prompt.
  const readKeyStatus = (onError?: (error: unknown) => void) =>
    geminiKeyStatus().then(
      (status) => mounted.current && setKeyStatus(status),
      (error) => mounted.current && onError?.(error),
    );

  const { action, message, setMessage, run } = useSectionAction<Action>(() => void readKeyStatus());

  useEffect(() => {
    mounted.current = true;
    void readKeyStatus((error) => setMessage({ kind: "error", text: errorText(error) }));
    return () => {
      mounted.current = false;
    };
  }, []);

  const busy = action !== null;
  // The notice of the key's save, while it is shown: a key typed afterwards makes it untrue.
  const keyNotice = useRef<SectionMessage>(null);
  const saveKey = (keyText: string, clear: () => string) =>
    void run("key", async () => {
      await saveGeminiKey(keyText);
      // Keys typed after the press stay in the field, not saved: no notice of a save then.
      if (clear() !== "") return;
      keyNotice.current = { kind: "ok", text: `Gemini 키를 ${keyringName}에 저장했습니다.` };
      return keyNotice.current;
    });
  const keyEdited = () => {
    if (message !== null && message === keyNotice.current) setMessage(null);
  };
  const deleteKey = () =>
    run("key", async () => {
      await deleteGeminiKey();
      return { kind: "ok", text: "Gemini 키를 삭제했습니다." };
    });
  const fetchModels = () =>
    run("models", async () => {
      const split = storeGeminiModels(await listGeminiModels());
      return { kind: "ok", text: `듣기 모델 ${split.speech.length}개, TTS 모델 ${split.tts.length}개를 불러왔습니다.` };
    });
  const testVoice = (id: VoiceTestId) =>
    run(id, async () => {
      const { turns, voices } = voiceTestScript(id);
      const reply = await synthesizeSpeech(ttsModel, turns, voices);
      await playArchived(reply.name);
    });

  return (
    <div className="voice-settings">
      <SectionTitle title="음성 (Google Gemini)"
        hint={`Listening·Speaking 음성 만들기와 Speaking 녹음 평가는 소리를 다루므로 CLI로 할 수 없고 Gemini API 키를 씁니다. 키는 이 PC의 ${keyringName}에만 저장되며 호출마다 과금됩니다.`}>
        {keyStatus && <span className={keyStatus.gemini && !keyStatus.locked ? "pill ok" : "pill"}>{keyBadgeText(keyStatus)}</span>}
      </SectionTitle>
      <KeyField hasKey={hasKey} busy={busy} onSave={saveKey} onEdit={keyEdited}>
        {hasKey && (
          <button type="button" className="btn ghost danger" title="키 삭제" aria-label="키 삭제" disabled={busy} onClick={() => void deleteKey()}>
            ✕
          </button>
        )}
        <button type="button" className="link-btn" onClick={() => void openExternalLink(outsideAddresses.geminiKeyPage)}>
          키 발급 페이지 ↗
        </button>
      </KeyField>

      <div className="accent-row wrap voice-rows">
        <ModelField id="speech-models" label="듣기·평가 모델" hint="Speaking 녹음을 받아쓰고 발음까지 TOEFL 기준으로 평가합니다."
          value={speechModel} list={modelSuggestions(catalog.gemini?.speech, speechModels, speechModel)}
          onChange={(speechModel) => onChange({ speechModel })} />
        <button type="button" className="btn" disabled={!hasKey || busy} title={hasKey ? undefined : "먼저 키를 저장하세요."}
          {...keepsTypingFocus(() => void fetchModels())}>
          <span className={action === "models" ? "refresh spin" : "refresh"} aria-hidden="true">↻</span> 목록
        </button>
      </div>
      <div className="accent-row wrap voice-rows">
        <ModelField id="tts-models" label="읽기(TTS) 모델" value={ttsModel}
          list={modelSuggestions(catalog.gemini?.tts, ttsModels, ttsModel)} onChange={(ttsModel) => onChange({ ttsModel })} />
        {voiceTests.map((test) => (
          <button key={test.id} type="button" className="btn ghost" disabled={!hasKey || busy} {...keepsTypingFocus(() => void testVoice(test.id))}>
            {action === test.id ? "만드는 중…" : test.label}
          </button>
        ))}
      </div>
      {message && <p className={message.kind === "ok" ? "success" : "error"} role="status">{message.text}</p>}
    </div>
  );
});
