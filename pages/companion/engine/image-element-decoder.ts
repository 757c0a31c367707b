// The web page's frame decoder: an image element that has finished decoding.
import type { ImageDecoder } from "./frame-cache";

export const decodeImageElement: ImageDecoder<HTMLImageElement> = async (url) => {
  const image = new Image();
  image.decoding = "async";
  image.src = url;
  await image.decode();
  return image;
};
