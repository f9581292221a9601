// The sidebar: the page groups and, at its foot, the settings button.
import { Icon } from "../common/icons";
import { navGroups, type PageId } from "./navigation";
import { WriterJobPercent } from "./screens";

export function Sidebar({ active, onSelect }: { active: PageId; onSelect: (page: PageId) => void }) {
  const settingsOn = active === "settings";
  return (
    <nav className="sidebar" aria-label="화면">
      <div className="sidebar-list">
        {navGroups.map((group) => (
          <section key={group.label} className="nav-group">
            <h2 className="nav-heading">{group.label}</h2>
            {group.entries.map((entry) => {
              const isActive = entry.id === active;
              return (
                <button
                  key={entry.id}
                  type="button"
                  className={isActive ? "nav-item active" : "nav-item"}
                  aria-current={isActive ? "page" : undefined}
                  onClick={() => onSelect(entry.id)}
                >
                  <Icon name={entry.icon} />
                  <span>{entry.label}</span>
                  {entry.id === "writer" && <WriterJobPercent />}
                </button>
              );
            })}
          </section>
        ))}
      </div>
      <div className="sidebar-foot">
        <button
          type="button"
          className={settingsOn ? "icon-button on" : "icon-button"}
          title="설정"
          aria-label="설정"
          aria-current={settingsOn ? "page" : undefined}
          onClick={() => onSelect("settings")}
        >
          <Icon name="gear" />
        </button>
      </div>
    </nav>
  );
}
