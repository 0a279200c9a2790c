// On a graphics driver without multisampling, a side-by-side layout brings the application's
// warning (in small print, with a "Learn more" link) to the error panel. Reports what a
// person reads there and the link as the page built it.
import {byId, openFirstRecentProject, protocolTextShown, run, screenshot, waitFor}
    from "./harness.js";

run(async () => {
  await openFirstRecentProject();
  document.querySelector('button.layout[data-call="OnSwitchOverPresenterLeft"]').click();
  const warning = await waitFor("the warning", () => byId("errors").firstElementChild);
  warning.scrollIntoView();
  await screenshot("gpu-warning");
  const link = warning.querySelector("a");
  return {read: warning.innerText.replace(/\s+/g, " ").trim(),
          small: warning.querySelectorAll("small").length,
          elements: [...warning.querySelectorAll("*")].map((e) => e.localName).join(" "),
          linkText: link ? link.textContent : "",
          linkAddress: link ? link.href : "",
          linkTarget: link ? link.target : "",
          linkRel: link ? link.rel : "",
          protocolShown: protocolTextShown()};
});
