// The learner's picture for the home page, made small enough to keep in a setting.

const longestSide = 1600;

/** Pixel size of a picture scaled so its longer side is at most `limit`; never enlarged. */
export function fitWithin(width: number, height: number, limit: number = longestSide): { width: number; height: number } {
  const scale = Math.min(1, limit / Math.max(width, height));
  return { width: Math.round(width * scale), height: Math.round(height * scale) };
}

/** A JPEG data URL of a picture file, at most 1600 pixels on its longer side. */
export async function imageToDataUrl(file: Blob): Promise<string> {
  if (!file.type.startsWith("image/")) throw new Error("그림 파일만 고를 수 있습니다.");
  let bitmap: ImageBitmap;
  try {
    bitmap = await createImageBitmap(file);
  } catch {
    throw new Error("이 그림 파일을 열 수 없습니다.");
  }
  const size = fitWithin(bitmap.width, bitmap.height);
  const canvas = document.createElement("canvas");
  canvas.width = size.width;
  canvas.height = size.height;
  canvas.getContext("2d")?.drawImage(bitmap, 0, 0, size.width, size.height);
  bitmap.close();
  return canvas.toDataURL("image/jpeg", 0.85);
}
