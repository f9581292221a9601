// The built-in handbook on the exam and on this program.
import { useState } from "react";
import { productProfile } from "../common/productProfile";
import { useDataFolder } from "../common/dataFolder";
import { sectionLabels } from "../data/labels";
import { bandDescriptions, bandRangeLabels, bandTableList } from "../player/bands";
import {
  examNoticeDate,
  feeNotes,
  feeTable,
  formatWon,
  guideSection,
  guideTabs,
  skillTabs,
  testCenters,
  type GuideTabId,
  type SkillTabId,
} from "./content";
import { GuideSection, LinkList } from "./GuideParts";
import { openExternalLink } from "../common/outsideLinks";
import { officialExamPage, officialLinks, prepLinks, videoLinks } from "../common/examLinks";
import { pagePhotos } from "../common/pagePhotos";
import { PhotoBanner } from "../common/PhotoBanner";
import "./guide.css";

function Tabs<T extends string>({ tabs, current, onPick, small }: {
  tabs: readonly { id: T; label: string }[];
  current: T;
  onPick: (id: T) => void;
  small?: boolean;
}) {
  return (
    <div className={small ? "guide-tabs small" : "guide-tabs"} role="tablist">
      {tabs.map((tab) => (
        <button key={tab.id} type="button" role="tab" aria-selected={tab.id === current}
          className={tab.id === current ? "guide-tab on" : "guide-tab"} onClick={() => onPick(tab.id)}>
          {tab.label}
        </button>
      ))}
    </div>
  );
}

function BandsTab() {
  return (
    <>
      <GuideSection section={guideSection("bands")} />
      <h3 className="section-title">밴드별 의미</h3>
      <table className="band-meanings">
        <tbody>
          {bandDescriptions.map((d) => (
            <tr key={d.band}>
              <td><span className="pill">{d.band}</span></td>
              <td><b>{d.name}</b><div className="muted">{d.desc}</div></td>
            </tr>
          ))}
        </tbody>
      </table>
      <h3 className="section-title">정답률 → 밴드 추정</h3>
      <p className="muted">
        ETS는 적응형 시험의 원점수 환산표를 공개하지 않습니다. 앱은 정답률로 밴드를 추정하며, 실제 점수와 0.5–1밴드 차이가 날 수
        있습니다.
      </p>
      <div className="band-tables">
        {bandTableList.map(({ label, table }) => (
          <table className="band-table" key={label}>
            <thead>
              <tr><th colSpan={2}>{label}</th></tr>
            </thead>
            <tbody>
              {bandRangeLabels(table).map((row) => (
                <tr key={row.range}><td>{row.range}</td><td>{row.band}</td></tr>
              ))}
            </tbody>
          </table>
        ))}
      </div>
    </>
  );
}

function ExamTab() {
  return (
    <>
      <p className="guide-notice">
        {examNoticeDate} 기준 안내입니다. 응시료·일정·시험장은 나라마다 다르고 수시로 바뀌므로, 아래 공식 링크의 접수 화면에서 확인하십시오.
      </p>
      {feeTable.length > 0 && (
        <>
          <h3 className="section-title">응시료 (한국)</h3>
          <table className="fee-table">
            <tbody>
              {feeTable.map((row) => (
                <tr key={row.name}><td>{row.name}</td><td className="num">{formatWon(row.krw)}</td></tr>
              ))}
            </tbody>
          </table>
        </>
      )}
      <ul className="fee-notes">
        {feeNotes.map((note) => <li key={note}>{note}</li>)}
      </ul>
      <h3 className="section-title">시험 일정 조회·접수</h3>
      <LinkList entries={officialLinks} />
      {testCenters.length > 0 && (
        <>
          <h3 className="section-title">시험장</h3>
          <table className="center-table">
            <thead>
              <tr><th>지역</th><th>시험장</th><th>주소</th><th>주관</th></tr>
            </thead>
            <tbody>
              {testCenters.map((c) => (
                <tr key={`${c.city} ${c.name}`}>
                  <td>{c.city}</td><td>{c.name}</td><td className="muted">{c.address ?? "접수 페이지에서 확인"}</td><td>{c.org}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </>
      )}
    </>
  );
}

function ResourcesTab() {
  return (
    <>
      <h3 className="section-title">추천 사이트</h3>
      <LinkList entries={prepLinks} />
      <h3 className="section-title">유튜브 채널</h3>
      <LinkList entries={videoLinks} />
      <p className="muted">공식 채널 외에는 유튜브 검색 결과로 연결됩니다.</p>
    </>
  );
}

function AppTab() {
  return <GuideSection section={guideSection("app", useDataFolder())} />;
}

function TabContent({ tab, skill, onSkill }: { tab: GuideTabId; skill: SkillTabId; onSkill: (s: SkillTabId) => void }) {
  if (tab === "bands") return <BandsTab />;
  if (tab === "exam") return <ExamTab />;
  if (tab === "resources") return <ResourcesTab />;
  if (tab === "app") return <AppTab />;
  if (tab === "skills") {
    return (
      <>
        <Tabs small tabs={skillTabs.map((id) => ({ id, label: sectionLabels[id] }))} current={skill} onPick={onSkill} />
        <GuideSection section={guideSection(skill)} />
      </>
    );
  }
  return <GuideSection section={guideSection(tab)} />;
}

export function GuidePage({ showPhotos }: { showPhotos: boolean }) {
  const [tab, setTab] = useState<GuideTabId>("overview");
  const [skill, setSkill] = useState<SkillTabId>("listening");
  const photo = pagePhotos[tab === "skills" ? skill : tab];
  return (
    <div className="content guide-page">
      <h1>{productProfile.guideLabel}</h1>
      <Tabs tabs={guideTabs} current={tab} onPick={setTab} />
      {showPhotos && <PhotoBanner photo={photo} />}
      <div className="guide-body">
        <TabContent tab={tab} skill={skill} onSkill={setSkill} />
      </div>
      <p className="guide-foot muted">
        최신 공식 정보:{" "}
        <button type="button" className="link-btn" onClick={() => void openExternalLink(officialExamPage.url)}>
          {officialExamPage.label}
        </button>
      </p>
    </div>
  );
}
