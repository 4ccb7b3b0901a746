#!/usr/bin/env node
// report.html in a real browser: Debian's headless Chromium driven by puppeteer-core. One case per
// page kind; each makes its folder with the tool, opens the page from the file system and checks
// that it loads nothing, logs no error, draws every chart, shows the folder's own figures and
// answers the mouse. Each saves a screenshot into its scratch folder.
// usage: report_browser_test.js --list
//        report_browser_test.js CASE SCRATCH_DIR QUORVANE WEB_DIR PLAN_DIR
"use strict";
const { execFileSync, spawnSync } = require("child_process");
const fs = require("fs");
const path = require("path");
const { pathToFileURL } = require("url");

const cases = ["run_page", "step_run_page", "loop_page", "unstable_loop_page", "stability_page", "sweep_page", "hostile_text_page"];
if (process.argv[2] === "--list") {
  console.log(cases.join("\n"));
  process.exit(0);
}
const [name, scratch, quorvane, webDir, planDir] = process.argv.slice(2);
if (!cases.includes(name) || !scratch || !quorvane || !webDir || !planDir) {
  console.error("usage: report_browser_test.js --list | CASE SCRATCH_DIR QUORVANE WEB_DIR PLAN_DIR");
  process.exit(2);
}
const puppeteer = require(path.join(webDir, "node_modules", "puppeteer-core"));
fs.rmSync(scratch, { recursive: true, force: true });
fs.mkdirSync(scratch, { recursive: true });

let failures = 0;
function check(condition, what) {
  if (condition) console.log(`ok [${name}]: ${what}`);
  else { failures++; console.error(`FAIL [${name}]: ${what}`); }
}

// The tool, run to completion: exit 0 or 1 (a verdict that fails still writes its folder).
function tool(args, expected) {
  const r = spawnSync(quorvane, args, { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"], timeout: 120000 });
  if (!expected.includes(r.status)) throw new Error(`quorvane ${args.join(" ")} exited ${r.status}: ${r.stderr}`);
  return r;
}
function readJson(file) { return JSON.parse(fs.readFileSync(file, "utf8")); }
function sqliteRuns(store, sql) {
  const out = execFileSync("/usr/bin/python3", ["-c",
    "import sqlite3, sys\nc = sqlite3.connect('file:' + sys.argv[1] + '?mode=ro', uri=True)\n" +
    "print('\\n'.join(str(r[0]) for r in c.execute(sys.argv[2])))", store, sql], { encoding: "utf8" });
  return out.split("\n").filter((l) => l !== "");
}

async function openPage(browser, file) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1300, height: 1600 });
  const problems = { console: [], requests: [], dialogs: [] };
  page.on("console", (m) => { if (m.type() === "error") problems.console.push(m.text()); });
  page.on("pageerror", (e) => problems.console.push(String(e)));
  page.on("dialog", async (d) => { problems.dialogs.push(d.message()); await d.dismiss(); });
  await page.setRequestInterception(true);
  const own = pathToFileURL(file).href;
  page.on("request", (req) => {
    if (req.url() === own) req.continue();
    else { problems.requests.push(req.url()); req.abort(); }
  });
  await page.goto(own, { waitUntil: "load" });
  await page.waitForFunction(() => window.quorvaneReport && window.quorvaneReport.ready, { timeout: 20000 });
  const readyMs = await page.evaluate(() => window.quorvaneReport.readyMs);
  console.log(`time to interactive [${name}]: ${readyMs.toFixed(0)} ms (${(fs.statSync(file).size / 1e6).toFixed(2)} MB)`);
  return { page, problems };
}

function checkQuiet(problems) {
  check(problems.console.length === 0, "no console error" + (problems.console.length ? ": " + problems.console.join(" | ") : ""));
  check(problems.requests.length === 0, "no network request" + (problems.requests.length ? ": " + problems.requests.join(" ") : ""));
  check(problems.dialogs.length === 0, "no dialog opened");
}

// Every chart's canvas holds coloured (not grey: not only grid and axes) pixels.
async function checkChartsDrew(page, least) {
  const counts = await page.evaluate(() => {
    const result = [];
    document.querySelectorAll("#charts canvas").forEach((c) => {
      const g = c.getContext("2d"), d = g.getImageData(0, 0, c.width, c.height).data;
      let coloured = 0;
      for (let i = 0; i < d.length; i += 4) {
        if (d[i + 3] > 0 && (Math.abs(d[i] - d[i + 1]) > 40 || Math.abs(d[i + 1] - d[i + 2]) > 40)) coloured++;
      }
      const title = c.closest(".uplot") ? c.closest(".uplot").querySelector(".u-title") : null;
      result.push({ title: title ? title.textContent : "canvas", coloured });
    });
    return result;
  });
  check(counts.length >= least, `at least ${least} charts (${counts.length})`);
  const blank = counts.filter((c) => c.coloured < 30);
  check(blank.length === 0, "every chart drew" + (blank.length ? ": blank " + blank.map((c) => c.title).join(", ") : ""));
}

// The verdict and the metric rows named equal metrics.json's.
async function checkFigures(page, json, keys, verdict) {
  const shown = await page.evaluate(() => {
    const rows = {};
    document.querySelectorAll("#metrics tr[data-metric]").forEach((r) => {
      rows[r.dataset.metric] = { exact: r.dataset.value, text: r.querySelector("td.number").textContent };
    });
    return { verdict: document.getElementById("verdict-result").textContent, rows };
  });
  check(shown.verdict === verdict, `verdict shown "${shown.verdict}" is "${verdict}"`);
  for (const key of keys) {
    const value = key.split("/").slice(1).reduce((v, k) => v[k], json);
    const row = shown.rows[key];
    const ok = row && Number(row.exact) === value && Math.abs(Number(row.text) - value) <= 1e-4 * Math.abs(value) + 1e-12;
    check(ok, `${key} shown ${row ? row.text : "nowhere"} is ${value}`);
  }
}

// The whole-run view's waveform data hold the run's every-step peaks of |vo| and |iL| (metrics.json's, which
// the decimated rows' interval means miss), to float32 precision, and the plain text says how the rows are drawn.
async function checkPeaksHeld(page, metrics) {
  const held = await page.evaluate(() => {
    const largest = (chart, series) => {
      let most = 0;
      for (const v of window.quorvaneReport.charts[chart].data[series]) if (v !== null && Math.abs(v) > most) most = Math.abs(v);
      return most;
    };
    return { vo: largest("wave_voltage", 1), il: largest("wave_current", 1), range: window.quorvaneReport.waveRange(),
      note: document.body.textContent };
  });
  for (const [signal, metric] of [["vo", "peak_output_voltage_V"], ["il", "peak_inductor_current_A"]]) {
    const peak = metrics[metric].whole_run;
    check(held[signal] === Math.fround(peak), `the whole run's chart holds the peak |${signal}| ${peak} (${held[signal]})`);
  }
  const last = metrics.run.duration_s - metrics.run.dt_s;  // [s] the last step's time
  check(held.range[0] === 0 && Math.abs(held.range[1] - last) < metrics.run.dt_s / 2, `the view is the whole run (${held.range} s)`);
  check(held.note.includes("each step's least and largest value over the interval"), "the plain text says the decimated rows are each step's extremes");
}

async function chartBox(page, chart) {
  return page.evaluate((c) => {
    const r = window.quorvaneReport.charts[c].over.getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height };
  }, chart);
}

// A drag zooms the waveform charts to the dragged range; the readout follows the cursor.
async function checkZoomAndReadout(page) {
  await page.evaluate(() => window.quorvaneReport.charts.wave_voltage.root.scrollIntoView());
  const box = await chartBox(page, "wave_voltage");
  const y = box.top + box.height / 2;
  const before = await page.evaluate(() => window.quorvaneReport.waveRange());
  const wanted = await page.evaluate((b) => {
    const u = window.quorvaneReport.charts.wave_voltage;
    return [u.posToVal(b.width * 0.6, "x"), u.posToVal(b.width * 0.7, "x")];
  }, box);
  await page.mouse.move(box.left + box.width * 0.6, y);
  await page.mouse.down();
  await page.mouse.move(box.left + box.width * 0.7, y, { steps: 8 });
  await page.mouse.up();
  await page.evaluate(() => new Promise((done) => setTimeout(done, 50)));
  const after = await page.evaluate(() => window.quorvaneReport.waveRange());
  const span = before[1] - before[0];
  check(after[1] - after[0] < span / 5, `the drag zoomed in: ${before.map((v) => v.toFixed(4))} s to ${after.map((v) => v.toFixed(5))} s`);
  check(Math.abs(after[0] - wanted[0]) < span / 200 && Math.abs(after[1] - wanted[1]) < span / 200, `to the dragged range ${wanted.map((v) => v.toFixed(5))} s`);
  const scale = await page.evaluate(() => {
    const s = window.quorvaneReport.charts.wave_current.scales.x;
    return [s.min, s.max];
  });
  check(Math.abs(scale[0] - after[0]) < 1e-12 && Math.abs(scale[1] - after[1]) < 1e-12, "the other waveform charts follow");
  const readouts = [];
  for (const f of [0.25, 0.75]) {
    await page.mouse.move(box.left + box.width * f, y, { steps: 3 });
    readouts.push(await page.evaluate((b, f2) => {
      const u = window.quorvaneReport.charts.wave_voltage;
      const r = document.getElementById("wave-readout");
      return { t: Number(r.dataset.t), text: r.textContent, at: u.posToVal(b.width * f2, "x") };
    }, box, f));
  }
  const step = (after[1] - after[0]) / 100;
  check(readouts.every((r) => Math.abs(r.t - r.at) < step), "the readout's time is the cursor's: " + readouts.map((r) => r.t.toFixed(6)).join(", "));
  check(readouts[0].text !== readouts[1].text && /vo = /.test(readouts[1].text), "the readout follows the cursor: " + readouts[1].text.slice(0, 80));
}

// A click on a legend entry hides its trace: its colour leaves the chart.
async function checkToggle(page, chart, seriesIndex, rgb) {
  const colourCount = () => page.evaluate((c, colour) => {
    const u = window.quorvaneReport.charts[c], cv = u.ctx.canvas, d = u.ctx.getImageData(0, 0, cv.width, cv.height).data;
    let n = 0;
    for (let i = 0; i < d.length; i += 4) {
      if (Math.abs(d[i] - colour[0]) < 24 && Math.abs(d[i + 1] - colour[1]) < 24 && Math.abs(d[i + 2] - colour[2]) < 24) n++;
    }
    return n;
  }, chart, rgb);
  const shownBefore = await colourCount();
  // The entry's label, which takes the click (its value beside it changes width with the cursor).
  const entry = await page.evaluateHandle((c, i) => window.quorvaneReport.charts[c].root.querySelectorAll(".u-legend .u-series")[i].querySelector("th"), chart, seriesIndex);
  await entry.click();
  const state = await page.evaluate((c, i) => window.quorvaneReport.charts[c].series[i].show, chart, seriesIndex);
  const shownAfter = await colourCount();
  check(state === false && shownBefore > 100 && shownAfter < shownBefore / 20, `the toggled trace is hidden (${shownBefore} pixels of its colour, then ${shownAfter})`);
  await entry.click();
}

async function screenshot(page, file) {
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.screenshot({ path: path.join(scratch, file), fullPage: true });
  console.log(`screenshot: ${path.join(scratch, file)}`);
}

const kRunMetrics = ["/fundamental/amplitude_V", "/thd_percent/up_to_40", "/thd_percent/up_to_50", "/rms_tracking_error_V",
  "/peak_inductor_current_A/steady_state", "/settling/time_s"];
const kVerdictShown = { pass: "pass", fail: "FAIL", inconclusive: "INCONCLUSIVE" };

async function runCase(browser) {
  if (name === "run_page" || name === "step_run_page") {
    const folder = path.join(scratch, "run");
    const extra = name === "step_run_page" ? ["--load", "open", "--step-time", "0.3", "--step-to", "resistive"] : [];
    tool(["simulate", "-q", "--no-plots", "-o", folder, ...extra], [0, 1]);
    const metrics = readJson(path.join(folder, "metrics.json"));
    const { page, problems } = await openPage(browser, path.join(folder, "report.html"));
    await checkChartsDrew(page, name === "step_run_page" ? 6 : 5);
    await checkPeaksHeld(page, metrics);
    await checkFigures(page, metrics, name === "step_run_page" ? [...kRunMetrics, "/load_step/max_deviation_percent"] : kRunMetrics,
      kVerdictShown[metrics.verdict.result]);
    await screenshot(page, `report_${name}.png`);
    await checkZoomAndReadout(page);
    await checkToggle(page, "wave_voltage", 2, [0xd2, 0x69, 0x1e]);  // vref
    checkQuiet(problems);
  } else if (name === "loop_page" || name === "unstable_loop_page") {
    const folder = path.join(scratch, "loop");
    const unstable = name === "unstable_loop_page";
    tool(["loop", "-q", "--no-plots", "-o", folder, ...(unstable ? ["--L", "3e-3", "--C", "40e-6"] : [])], unstable ? [1] : [0]);
    const loop = readJson(path.join(folder, "loop.json"));
    const { page, problems } = await openPage(browser, path.join(folder, "report.html"));
    const title = await page.title();
    check(unstable === title.includes("UNSTABLE") && loop.stable === !unstable, `the title "${title}" says UNSTABLE only where it is`);
    await checkChartsDrew(page, 6);
    await checkFigures(page, loop, unstable ? ["/model/spectral_radius"] :
      ["/margins/phase_margin_deg", "/margins/phase_margin_f_Hz", "/margins/gain_margin_dB", "/margins/modulus_margin", "/model/spectral_radius"],
      unstable ? "UNSTABLE" : "stable");
    await screenshot(page, `report_${name}.png`);
    await checkToggle(page, "loop_gain", 1, [0x1f, 0x5f, 0xbf]);  // the prediction
    checkQuiet(problems);
  } else if (name === "stability_page") {
    const folder = path.join(scratch, "stability");
    tool(["stability", "-q", "--no-plots", "--x-points", "21", "--y-points", "21", "--checks", "0", "-o", folder], [0]);
    const map = readJson(path.join(folder, "stability.json"));
    const { page, problems } = await openPage(browser, path.join(folder, "report.html"));
    await checkChartsDrew(page, 1);
    await checkFigures(page, map, ["/stage_point/L", "/stage_point/C", "/stage_point/spectral_radius",
      "/stage_point/phase_margin_deg", "/stage_point/gain_margin_dB"], "map of " + map.points + " points");
    const before = await page.evaluate(() => document.querySelector("#charts canvas").toDataURL());
    await page.select("#charts select", "spectral_radius");
    const after = await page.evaluate(() => document.querySelector("#charts canvas").toDataURL());
    check(before !== after, "choosing another layer draws it");
    await checkChartsDrew(page, 1);
    await screenshot(page, `report_${name}.png`);
    checkQuiet(problems);
  } else if (name === "sweep_page") {
    const folder = path.join(scratch, "sweep");
    tool(["sweep", path.join(planDir, "filter_grid.toml"), "-q", "--no-plots", "-o", folder], [0, 1]);
    const store = path.join(folder, "sweep.sqlite");
    const { page, problems } = await openPage(browser, path.join(folder, "report.html"));
    await checkChartsDrew(page, 3);
    const order = () => page.evaluate(() => Array.from(document.querySelectorAll("#runs-table tbody tr")).map((r) => r.dataset.run));
    const header = await page.$('#runs-table th[data-key="thd50_pct"]');
    await header.click();
    check(JSON.stringify(await order()) === JSON.stringify(sqliteRuns(store, "SELECT run FROM runs ORDER BY thd50_pct, run")),
      "sorted by thd50_pct: SQLite's order");
    await header.click();
    check(JSON.stringify(await order()) === JSON.stringify(sqliteRuns(store, "SELECT run FROM runs ORDER BY thd50_pct DESC, run")),
      "sorted the other way: SQLite's order");
    await (await page.$('#runs-table th[data-key="peak_il_A"]')).click();
    check(JSON.stringify(await order()) === JSON.stringify(sqliteRuns(store, "SELECT run FROM runs ORDER BY peak_il_A, run")),
      "sorted by peak_il_A: SQLite's order");
    await page.select("#status-filter", "fail");
    const failing = sqliteRuns(store, "SELECT run FROM runs WHERE status = 'fail' ORDER BY peak_il_A, run");
    check(failing.length > 0 && JSON.stringify(await order()) === JSON.stringify(failing), `filtered to the ${failing.length} failing runs`);
    await page.select("#status-filter", "all");
    await page.select("#metric-filter", "thd50_pct");
    await page.type("#metric-min", "10");
    const high = sqliteRuns(store, "SELECT run FROM runs WHERE thd50_pct >= 10 ORDER BY peak_il_A, run");
    check(JSON.stringify(await order()) === JSON.stringify(high), `filtered to the ${high.length} runs with thd50_pct >= 10`);
    const links = await page.evaluate(() => Array.from(document.querySelectorAll("#runs-table a")).map((a) => a.getAttribute("href")));
    const kept = fs.readdirSync(path.join(folder, "runs"));
    check(links.length === kept.length && links.every((l) => fs.existsSync(path.join(folder, l))),
      `each kept run links to its page (${links.join(", ")})`);
    await page.evaluate(() => { document.getElementById("metric-min").value = ""; document.getElementById("metric-min").dispatchEvent(new Event("input")); });
    await screenshot(page, `report_${name}.png`);
    checkQuiet(problems);
    // A store larger than the table: the page holds the runs with the highest of the chosen metric, and says so.
    tool(["report", "-q", "--rows", "5", "--rows-by", "peak_il_A", folder], [0]);
    const limited = await openPage(browser, path.join(folder, "report.html"));
    const held = await limited.page.evaluate(() => Array.from(document.querySelectorAll("#runs-table tbody tr")).map((r) => r.dataset.run));
    const top = sqliteRuns(store, "SELECT run FROM runs ORDER BY peak_il_A DESC, run LIMIT 5").map(Number).sort((a, b) => a - b).map(String);
    check(JSON.stringify(held) === JSON.stringify(top), `the table holds the 5 runs of the highest peak_il_A (${held.join(", ")})`);
    const said = await limited.page.evaluate(() => document.body.textContent);
    check(said.includes("The store holds 20 runs: the table and the per-run plots hold the 5 with the highest peak_il_A"), "and says so");
    await checkChartsDrew(limited.page, 3);
    checkQuiet(limited.problems);
  } else if (name === "hostile_text_page") {
    // A run's folder whose name and texts hold markup and script: the page shows them as text.
    const hostile = `</script><script>window.pwned=1</script><img src=x onerror="window.pwned=2">'"&amp;`;
    const made = path.join(scratch, "made");
    tool(["simulate", "-q", "--no-plots", "--duration", "0.05", "--window-cycles", "2", "-o", made], [0, 1]);
    const folder = path.join(scratch, `<img src=x onerror=window.pwned=3>'"`);
    fs.renameSync(made, folder);
    const metricsFile = path.join(folder, "metrics.json");
    const metrics = readJson(metricsFile);
    metrics.verdict.reasons = [hostile];
    metrics.verdict.warnings = [hostile];
    metrics.standard.title = hostile;
    metrics.run.load.kind = hostile;
    fs.writeFileSync(metricsFile, JSON.stringify(metrics));
    const columns = readJson(path.join(folder, "columns.json"));
    columns.columns.forEach((c) => { c.unit = hostile; });
    fs.writeFileSync(path.join(folder, "columns.json"), JSON.stringify(columns));
    tool(["report", "-q", folder], [0]);
    const { page, problems } = await openPage(browser, path.join(folder, "report.html"));
    const seen = await page.evaluate(() => ({
      pwned: window.pwned,
      title: document.title,
      reasons: Array.from(document.querySelectorAll("#verdict li")).map((li) => li.textContent),
      images: document.querySelectorAll("img").length,
      scripts: document.querySelectorAll("script:not([type])").length,
      data: Array.from(document.querySelectorAll("script[type]")).every((s) => s.type === "application/json" || s.type === "application/base64"),
      legend: Array.from(document.querySelectorAll(".u-legend .u-label")).map((l) => l.textContent).join(" "),
    }));
    check(seen.pwned === undefined, "no injected script ran");
    check(seen.images === 0 && seen.scripts === 2 && seen.data, `no injected element (${seen.images} images, ${seen.scripts} scripts to run)`);
    check(seen.reasons.length === 2 && seen.reasons.every((r) => r === hostile), "the reasons and warnings show the text as it is");
    check(seen.title.includes(`<img src=x onerror=window.pwned=3>'"`), `the title shows the folder's name as text: ${seen.title}`);
    check(seen.legend.includes(hostile), "the legend shows a unit's text as it is");
    await checkChartsDrew(page, 5);
    await screenshot(page, `report_${name}.png`);
    checkQuiet(problems);
  }
}

(async () => {
  // Chromium's sandbox cannot start as root (as the tests run here): --no-sandbox. The page is
  // our own file, opened with every request but its own refused.
  const browser = await puppeteer.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--no-first-run", "--hide-scrollbars"],
  });
  try {
    await runCase(browser);
  } catch (error) {
    failures++;
    console.error(`FAIL [${name}]: ${error.stack || error}`);
  } finally {
    await browser.close();
  }
  if (failures) { console.error(`${failures} failure(s)`); process.exit(1); }
  console.log(`ok [${name}]`);
})();
