// The longest text a frame draws (a title, each line of a lower third, a caption), as the
// application sends it with its preferences (setApplicationPreferences, its 25th value). The
// fields where a person types such a text (marked data-drawn-text) take no more; a longer
// text put there another way is refused in words before any call.
import {textOf} from "./core.js";

let longest = Infinity;

export const longestDrawnText = () => longest;

// Limits a field to the longest text, now and whenever the application tells it anew.
export function limitDrawnText(field) {
  field.dataset.drawnText = "";
  if (Number.isFinite(longest)) field.maxLength = longest;
  return field;
}

// The sentence that refuses the first of `texts` too long to draw; "" when all can be drawn.
export function drawnTextRefusal(texts) {
  const tooLong = texts.find((text) => String(text).length > longest);
  return tooLong === undefined ? "" : textOf("textTooLong", String(tooLong).length, longest);
}

export const drawnTextHandlers = {
  setApplicationPreferences(...p) {
    const value = Number(p[24]);
    if (!Number.isInteger(value) || value <= 0) return;
    longest = value;
    for (const field of document.querySelectorAll("[data-drawn-text]")) limitDrawnText(field);
  },
};
