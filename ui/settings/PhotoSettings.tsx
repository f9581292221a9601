// The picture section of the display tab: whether pages show pictures, the
// learner's own home picture, and the credits of the built-in pictures and
// the dictionary.
import { useEffect, useRef, useState } from "react";
import { errorText } from "../common/errorText";
import { openExternalLink } from "../common/outsideLinks";
import { getSetting, setSetting } from "../data/db";
import { dictionaryAttribution } from "../data/dictionary";
import { imageToDataUrl } from "../data/image";
import { settingKeys } from "../data/keys";
import { pagePhotos, photoCredits, photoSource } from "../common/pagePhotos";

function Credits() {
  return (
    <details className="photo-credits">
      <summary>사진·사전 출처</summary>
      <p className="muted">기본 사진: {photoSource.licence}</p>
      <ul>
        {photoCredits.map((p) => (
          <li key={p.src}>
            {p.url ? (
              <button type="button" className="link-btn" onClick={() => void openExternalLink(p.url!)}>{p.caption}</button>
            ) : (
              <span>{p.caption}</span>
            )}
            {" — "}
            {p.author}
          </li>
        ))}
      </ul>
      <p className="muted">영한 사전: {dictionaryAttribution} · 위키낱말사전 기여자</p>
    </details>
  );
}

export function PhotoSettings({ showPhotos, onChange }: { showPhotos: boolean; onChange: (showPhotos: boolean) => void }) {
  const [stored, setStored] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const chooser = useRef<HTMLInputElement>(null);

  useEffect(() => {
    let live = true;
    getSetting(settingKeys.homePhoto).then(
      (value) => live && setStored(value),
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

  const choose = async (file: File | undefined) => {
    if (!file) return;
    setError(null);
    try {
      const url = await imageToDataUrl(file);
      await setSetting(settingKeys.homePhoto, url);
      setStored(url);
    } catch (e) {
      setError(errorText(e));
    } finally {
      if (chooser.current) chooser.current.value = "";
    }
  };

  const useBuiltIn = async () => {
    setError(null);
    try {
      await setSetting(settingKeys.homePhoto, null);
      setStored(null);
    } catch (e) {
      setError(errorText(e));
    }
  };

  const builtIn = pagePhotos.home;
  return (
    <section className="settings-section">
      <h3 className="section-title">사진</h3>
      <label className="switch" title="풀이 화면과 인쇄물에는 사진을 넣지 않습니다.">
        <input type="checkbox" role="switch" checked={showPhotos} onChange={(e) => onChange(e.target.checked)} />
        <span>홈과 가이드에 사진 표시</span>
      </label>
      <div className={showPhotos ? "photo-pick" : "photo-pick dim"}>
        <img src={stored ?? builtIn.src} alt="홈 화면 사진 미리보기" />
        <div className="photo-pick-text">
          <div className="row-title">홈 화면 사진</div>
          <div className="muted">{stored ? "직접 고른 사진 · 이 PC에만 저장" : `기본 사진 · ${builtIn.caption}`}</div>
          <div className="photo-buttons">
            <button type="button" className="btn" onClick={() => chooser.current?.click()}>사진 고르기</button>
            {stored && <button type="button" className="btn ghost" onClick={() => void useBuiltIn()}>기본 사진으로</button>}
          </div>
          {error && <p className="error">{error}</p>}
          <input ref={chooser} type="file" accept="image/*" hidden aria-label="사진 파일" onChange={(e) => void choose(e.target.files?.[0])} />
        </div>
      </div>
      <Credits />
    </section>
  );
}
