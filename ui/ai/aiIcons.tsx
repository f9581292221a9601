// Icons of the AI pieces: the spark of an AI answer, the light bulb of an
// explanation and the bookmarks of the vocabulary button.
import { LineIcon } from "../common/icons";

export const SparkIcon = () => (
  <LineIcon size={14}>
    <path d="M12 3l1.8 5.2L19 10l-5.2 1.8L12 17l-1.8-5.2L5 10l5.2-1.8z" />
  </LineIcon>
);

export const BulbIcon = () => (
  <LineIcon size={14}>
    <path d="M9 18h6M10 21h4" />
    <path d="M12 3a6 6 0 0 0-3.5 10.9c.6.5 1 1.2 1 2.1h5c0-.9.4-1.6 1-2.1A6 6 0 0 0 12 3z" />
  </LineIcon>
);

export const BookmarkPlusIcon = () => (
  <LineIcon size={14}>
    <path d="M6 3h12v18l-6-4-6 4z" />
    <path d="M12 7v6M9 10h6" />
  </LineIcon>
);

export const BookmarkCheckIcon = () => (
  <LineIcon size={14}>
    <path d="M6 3h12v18l-6-4-6 4z" />
    <path d="M9 10l2 2 4-4" />
  </LineIcon>
);
