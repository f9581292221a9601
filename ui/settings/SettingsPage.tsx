// The settings page: display, AI and data tabs.
import { useState } from "react";
import { SegmentedTabs } from "../common/SegmentedTabs";
import { AiSettingsSection } from "../ai/AiSettingsSection";
import { BackupSettings } from "../backup/BackupSettings";
import type { DisplayPrefs } from "../common/displayPrefs";
import { DisplayTab } from "./DisplayTab";
import "./settings.css";

export type SettingsTab = "display" | "ai" | "data";

const tabs: readonly { id: SettingsTab; label: string }[] = [
  { id: "display", label: "화면" },
  { id: "ai", label: "AI" },
  { id: "data", label: "데이터" },
];

export interface SettingsPageProps {
  prefs: DisplayPrefs;
  onChange: (prefs: DisplayPrefs) => void;
  /** The tab shown first; the display tab when not given. */
  initialTab?: SettingsTab;
}

export function SettingsPage({ prefs, onChange, initialTab = "display" }: SettingsPageProps) {
  const [tab, setTab] = useState<SettingsTab>(initialTab);
  return (
    <div className="content settings-page">
      <h1>설정</h1>
      <SegmentedTabs tabs={tabs} current={tab} onSelect={setTab} className="settings-tabs" />
      <div className="settings-body">
        {tab === "display" && <DisplayTab prefs={prefs} onChange={onChange} />}
        {tab === "ai" && <AiSettingsSection />}
        {tab === "data" && <BackupSettings />}
      </div>
    </div>
  );
}
