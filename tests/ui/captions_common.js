// Shared steps of the captions panel's page tests.
import {byId, waitFor} from "./harness.js";

// The captions listed on the page, "start|length|text" each, joined by " ; ".
export function listedCaptions() {
  return [...document.querySelectorAll("#caption-list .caption-entry")].map((li) =>
      li.querySelector(".caption-start").value + "|" + li.querySelector(".caption-duration").value +
      "|" + li.querySelector(".caption-text").value).join(" ; ");
}

// Types into a field as a person does.
export function type(element, value) {
  element.value = value;
  element.dispatchEvent(new Event("input"));
  element.dispatchEvent(new Event("change"));
}

export const notice = () => byId("captions-notice").textContent;

export function waitForNotice(text) {
  return waitFor("the captions notice '" + text + "'", () => notice() === text);
}
