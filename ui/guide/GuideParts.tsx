// The building blocks of the guide's tabs.
import { openExternalLink } from "../common/outsideLinks";
import type { GuideLink } from "../common/examLinks";
import type { GuideSectionData } from "./content";

export function GuideSection({ section }: { section: GuideSectionData }) {
  return (
    <div className="guide-section">
      <p className="guide-lead">{section.lead}</p>
      {section.facts && section.facts.length > 0 && (
        <table className="facts">
          <tbody>
            {section.facts.map(([label, text]) => (
              <tr key={label}>
                <th scope="row">{label}</th>
                <td>{text}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {section.blocks.map((block) => (
        <div className="guide-block" key={block.title}>
          <h3 className="section-title">{block.title}</h3>
          <ul>
            {block.items.map((item) => (
              <li key={item}>{item}</li>
            ))}
          </ul>
        </div>
      ))}
    </div>
  );
}

function ExternalIcon() {
  return (
    <svg className="icon" width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={2}
      strokeLinecap="round" strokeLinejoin="round" aria-hidden="true" focusable="false">
      <path d="M14 4h6v6M20 4l-9 9M18 14v5a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1V7a1 1 0 0 1 1-1h5" />
    </svg>
  );
}

export function LinkList({ entries }: { entries: readonly GuideLink[] }) {
  return (
    <div className="link-list">
      {entries.map((entry) => (
        <button type="button" className="link-row" key={entry.title} onClick={() => void openExternalLink(entry.url)}>
          <span className="link-text">
            <span className="link-title">{entry.title}</span>
            <span className="link-desc">{entry.desc}</span>
          </span>
          <ExternalIcon />
        </button>
      ))}
    </div>
  );
}
