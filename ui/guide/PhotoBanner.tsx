// A picture strip with its credit in a corner; decoration only, so it is
// hidden from assistive technology and its credit is not a Tab stop.
import { photoSource, type PagePhoto } from "./photos";
import { openExternalLink } from "../common/outsideLinks";

export function photoCreditText(photo: PagePhoto): string {
  return `${photo.caption} · Photo by ${photo.author} / ${photoSource.site}`;
}

export function PhotoBanner({ photo }: { photo: PagePhoto }) {
  const credit = photoCreditText(photo);
  return (
    <div className="photo-banner" aria-hidden="true">
      <img src={photo.src} alt="" draggable={false} />
      {photo.url ? (
        <button type="button" className="photo-credit" tabIndex={-1} onClick={() => void openExternalLink(photo.url!)}>
          {credit}
        </button>
      ) : (
        <span className="photo-credit">{credit}</span>
      )}
    </div>
  );
}
