// A small page using <lienzo-control> with its types, as a page author writes
// it; package_test.js runs tsc --noEmit on it against the npm package.
import "lienzo-control";
import type { LienzoControlElement, LienzoUploadDetail } from "lienzo-control";

const photo = document.createElement("lienzo-control");
photo.setAttribute("upload-url", "/upload");
photo.pixelRatio = "2";
photo.alt = "A lake at dawn";
document.body.append(photo);

const found: LienzoControlElement | null = document.querySelector("lienzo-control");
const log = document.createElement("pre");

photo.addEventListener("lienzo-load", (e) => {
  log.textContent = `${e.detail.path}: ${e.detail.naturalWidth} x ${e.detail.naturalHeight}`;
});
photo.addEventListener("lienzo-transform", (e) => {
  log.textContent = `${e.detail.name} -> ${e.detail.width} x ${e.detail.height}`;
});
photo.addEventListener("lienzo-progress", (e) => {
  if (e.detail.direction === "upload" && e.detail.total > 0) {
    log.textContent = `${Math.round((100 * e.detail.bytes) / e.detail.total)} %`;
  }
});
photo.addEventListener("lienzo-upload", (e) => {
  log.textContent = `${e.detail.status} ${e.detail.contentType} ${e.detail.bytes}`;
});
photo.addEventListener("lienzo-failure", (e) => {
  log.textContent = `${e.detail.number} ${e.detail.description} (${e.detail.source})`;
});
photo.onmessagebox = (title, text) => Promise.resolve(log.append(`${title}: ${text}`));

export async function showTurnAndSend(): Promise<number> {
  await photo.ready;
  await photo.mostrarFoto(new URL("lake.jpg", location.href));
  await photo.loaded;
  await photo.rotate("90");
  const reply: LienzoUploadDetail = await photo.upload();
  const file: string = await photo.getFile();
  const picked = new File([new Uint8Array(4)], "picked.jpg", { type: "image/jpeg" });
  const stored: string = await photo.addFile(picked.name, picked);
  try {
    await photo.uploadAsShown();
  } catch (failure) {
    log.append(String(failure));
  }
  return reply.status + file.length + stored.length + (found ? 1 : 0);
}

// What the types refuse.
// @ts-expect-error a transform is named by a string
photo.rotate(90);
// @ts-expect-error a load event tells the natural size, not "width"
photo.addEventListener("lienzo-load", (e) => e.detail.width);
// @ts-expect-error an attribute's property is a string, as the attribute is
photo.pixelRatio = 2;
// @ts-expect-error ready is the element's to settle
photo.ready = Promise.resolve();
