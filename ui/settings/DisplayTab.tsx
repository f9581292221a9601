// The display tab: theme, accent, reading font, pictures and zoom. Every
// control hands a whole new record to the page root, which saves and applies it.
import { HintIcon } from "../common/HintIcon";
import { productProfile } from "../common/productProfile";
import { accents, clampZoom, maxZoom, minZoom, themes, zoomStep, type DisplayPrefs, type ThemeInfo } from "../common/displayPrefs";
import { SegmentedChoice, type SegmentChoice } from "../common/SegmentedTabs";
import { PhotoSettings } from "./PhotoSettings";

const fontChoices: readonly SegmentChoice<DisplayPrefs["font"]>[] = [
  { id: "ebook", label: "전자책" },
  { id: "sans", label: "고딕" },
];

const fontHint =
  `${productProfile.copy.fontUse} 본문에 쓰입니다. 전자책 글꼴은 Literata와 리디바탕이며, PC에 Bookerly가 있으면 그것을 먼저 씁니다. 메뉴와 버튼은 고딕 그대로입니다.`;

function ThemePreview({ theme }: { theme: ThemeInfo }) {
  const [side, background, text] = theme.preview;
  const drawing = (
    <>
      <span className="tp-side" style={{ background: side }} />
      <span className="tp-body" style={{ background }}>
        <span className="tp-line" style={{ background: text }} />
        <span className="tp-line short" style={{ background: text }} />
        <span className="tp-line accent" />
      </span>
    </>
  );
  if (theme.id !== "system") return <span className="theme-preview">{drawing}</span>;
  return (
    <span className="theme-preview split-preview">
      <span className="tp-half">{drawing}</span>
      <span className="tp-half dark">
        <span className="tp-side" style={{ background: "#2b2b2d" }} />
        <span className="tp-body" style={{ background: "#1e1e20" }}>
          <span className="tp-line" style={{ background: "#f5f5f7" }} />
          <span className="tp-line short" style={{ background: "#f5f5f7" }} />
          <span className="tp-line accent" />
        </span>
      </span>
    </span>
  );
}

export function DisplayTab({ prefs, onChange }: { prefs: DisplayPrefs; onChange: (prefs: DisplayPrefs) => void }) {
  const set = <K extends keyof DisplayPrefs>(field: K, value: DisplayPrefs[K]) => onChange({ ...prefs, [field]: value });
  const accent = accents.find((a) => a.id === prefs.accent);
  return (
    <div className="display-tab">
      <section className="settings-section">
        <h3 className="section-title">테마</h3>
        <div className="theme-grid">
          {themes.map((theme) => {
            const on = theme.id === prefs.theme;
            return (
              <button key={theme.id} type="button" className={on ? "theme-card on" : "theme-card"} title={theme.desc}
                aria-pressed={on} onClick={() => set("theme", theme.id)}>
                <ThemePreview theme={theme} />
                <span className="theme-label">{theme.label}{on && <span className="check" aria-hidden="true"> ✓</span>}</span>
              </button>
            );
          })}
        </div>
      </section>

      <section className="settings-section">
        <h3 className="section-title">강조색</h3>
        <div className="accent-row">
          {accents.map((a) => (
            <button key={a.id} type="button" className={a.id === prefs.accent ? "swatch on" : "swatch"} title={a.label}
              aria-label={a.label} aria-pressed={a.id === prefs.accent} style={{ background: a.color }} onClick={() => set("accent", a.id)}>
              {a.id === prefs.accent && <span aria-hidden="true">✓</span>}
            </button>
          ))}
          <span className="muted">{accent?.label}</span>
        </div>
      </section>

      <section className="settings-section">
        <h3 className="section-title">본문 글꼴<HintIcon text={fontHint} /></h3>
        <SegmentedChoice choices={fontChoices} current={prefs.font} onPick={(font) => set("font", font)} />
        <p className="font-sample">The quick brown fox jumps over the lazy dog. {productProfile.copy.fontSample} 이 글꼴로.</p>
      </section>

      <PhotoSettings showPhotos={prefs.showPhotos} onChange={(showPhotos) => set("showPhotos", showPhotos)} />

      <section className="settings-section">
        <h3 className="section-title">화면 크기<HintIcon text="어느 화면에서나 Ctrl + 마우스 휠, Ctrl + / −로 조절하고 Ctrl + 0으로 되돌립니다." /></h3>
        <div className="accent-row zoom-row">
          <button type="button" className="btn" aria-label="작게" disabled={prefs.zoom <= minZoom}
            onClick={() => set("zoom", clampZoom(prefs.zoom - zoomStep))}>−</button>
          <span className="zoom-value">{Math.round(prefs.zoom * 100)}%</span>
          <button type="button" className="btn" aria-label="크게" disabled={prefs.zoom >= maxZoom}
            onClick={() => set("zoom", clampZoom(prefs.zoom + zoomStep))}>+</button>
          <button type="button" className="btn ghost" disabled={prefs.zoom === 1} onClick={() => set("zoom", 1)}>기본 크기</button>
          <span className="muted">Ctrl + 휠 · Ctrl + / − · Ctrl 0</span>
        </div>
      </section>
    </div>
  );
}
