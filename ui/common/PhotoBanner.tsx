// A picture strip with its credit in a corner; decoration only, so it is
// hidden from assistive technology and its credit is not a Tab stop.
import { photoSource, type PagePhoto } from "./pagePhotos";
import { openExternalLink } from "./outsideLinks";
import "./photoBanner.css";

export function photoCreditText(photo: PagePhoto): string {
  return `${photo.caption} · Photo by ${photo.author} / ${photoSource.site}`;
}

/** The credit of a built-in picture: a button to the picture's page when it has one. */
export function PhotoCredit({ photo }: { photo: PagePhoto }) {
  const credit = photoCreditText(photo);
  return photo.url ? (
    <button type="button" className="photo-credit" tabIndex={-1} onClick={() => void openExternalLink(photo.url!)}>
      {credit}
    </button>
  ) : (
    <span className="photo-credit">{credit}</span>
  );
}

export function PhotoBanner({ photo }: { photo: PagePhoto }) {
  return (
    <div className="photo-banner" aria-hidden="true">
      <img src={photo.src} alt="" draggable={false} />
      <PhotoCredit photo={photo} />
    </div>
  );
}
