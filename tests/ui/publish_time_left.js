// The publish panel's time-left estimate as a unit, on a clock of the script's own: publishes
// of 300 s whose progress runs in different ways are reported as the application reports them
// (everything below 5 % as 5 %, a changed percent at most every 3 s, 5 % and 100 % always),
// and what the page would say is looked at every 200 ms, as its ticker does. Each row is
// reported as "steady" or as what was wrong with it.
import {run} from "./harness.js";
import {timeLeftEstimate} from "../../ui/MainUI/publish.js";

const totalMS = 300000;
const lookMS = 200;

// The true percent done at `t` ms, by row.
const rows = {
  even: (t) => 100 * t / totalMS,
  // The encoder starts for 6 s before anything is done.
  slowStart: (t) => (t < 6000 ? 0 : 100 * (t - 6000) / (totalMS - 6000)),
  // The opening clip is done in a rush, the rest at an even pace.
  fastOpening: (t) => (t < 4000 ? 12 * t / 4000 : 12 + 88 * (t - 4000) / (totalMS - 4000)),
  // The opening takes 20 s for its 2 %.
  slowOpening: (t) => (t < 20000 ? 2 * t / 20000 : 2 + 98 * (t - 20000) / (totalMS - 20000)),
};

function problemsOf(progress) {
  const estimate = timeLeftEstimate();
  let reportedPercent = -1;
  let reportedAt = -Infinity;
  const said = [];
  for (let t = 0; t <= totalMS; t += lookMS) {
    const percent = Math.min(100, Math.max(5, Math.floor(progress(t))));
    const always = percent === 5 || percent === 100;
    if (always || (percent !== reportedPercent && t - reportedAt >= 3000)) {
      estimate.report(t, percent);
      reportedPercent = percent;
      reportedAt = always ? -Infinity : t;
    }
    said.push({t, seconds: estimate.secondsLeft(t)});
  }
  const problems = [];
  const early = said.filter((s) => s.t < 10000 && s.seconds !== undefined);
  if (early.length > 0) {
    problems.push("said " + early[0].seconds.toFixed(0) + " s at " + early[0].t + " ms");
  }
  let gone = 0;
  let leap = 0;
  let off = 0;
  for (let i = 1; i < said.length; ++i) {
    const before = said[i - 1].seconds;
    const now = said[i].seconds;
    if (before !== undefined && now === undefined) ++gone;
    if (before === undefined || now === undefined) continue;
    // Beyond counting down, against the figure (30 s at least, where a second is no leap).
    leap = Math.max(leap, Math.abs(now - (before - lookMS / 1000)) / Math.max(before, 30));
    const t = said[i].t;
    if (t >= 60000 && t <= totalMS - 30000) {
      const truth = (totalMS - t) / 1000;
      off = Math.max(off, Math.abs(now - truth) / truth);
    }
  }
  if (gone > 0) problems.push("gone again " + gone + " times");
  if (leap > 0.03) problems.push("moved " + (leap * 100).toFixed(1) + " % in one look");
  if (off > 0.15) problems.push("off by " + (off * 100).toFixed(0) + " % after a minute");
  if (said[said.length - 40].seconds === undefined) problems.push("nothing said near the end");
  return problems.length === 0 ? "steady" : problems.join(", ");
}

run(async () => {
  const seen = {};
  for (const [name, progress] of Object.entries(rows)) seen[name] = problemsOf(progress);
  return seen;
});
