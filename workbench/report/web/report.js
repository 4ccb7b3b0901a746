// The report page's charts. The data is the JSON of #report-data (read as data, never run); every
// text from it reaches the page through textContent, never as markup.
(function () {
  "use strict";
  var data = JSON.parse(document.getElementById("report-data").textContent);
  var api = { charts: {}, canvases: [], ready: false, readyMs: null, data: data };
  window.quorvaneReport = api;
  var charts = document.getElementById("charts");
  var palette = ["#1f5fbf", "#d2691e", "#2e8b57", "#b22222", "#7b4fb0", "#8b6914", "#008b8b", "#555555"];
  var waveColors = { vo: "#1f5fbf", vref: "#d2691e", il: "#2e8b57", i_load: "#b22222", pwm1: "#7b4fb0", pwm2: "#8b6914", uk: "#008b8b" };

  // ---- helpers ------------------------------------------------------------------------------
  function decode(array) {
    if (!array) return new Float64Array(0);
    var text = typeof array.data === "string" ? array.data : null;
    if (text === null && typeof array.blob === "number") {
      var holder = document.getElementById("blob-" + array.blob);
      text = holder ? holder.textContent : "";
    }
    if (text === null) return new Float64Array(0);
    text = atob(text);
    var bytes = new Uint8Array(text.length);
    for (var i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
    return array.type === "f32" ? new Float32Array(bytes.buffer) : new Float64Array(bytes.buffer);
  }
  function decodeAll(table) {
    var out = {};
    if (!table || !table.arrays) return out;
    Object.keys(table.arrays).forEach(function (k) { out[k] = decode(table.arrays[k]); });
    return out;
  }
  function el(tag, className, text) {
    var e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined && text !== null) e.textContent = String(text);
    return e;
  }
  function fmt(v, digits) {
    if (v === null || v === undefined || (typeof v === "number" && !isFinite(v))) return "n/a";
    if (typeof v !== "number") return String(v);
    var a = Math.abs(v);
    if (a !== 0 && (a < 1e-3 || a >= 1e6)) return v.toExponential((digits || 4) - 1);
    return String(Number(v.toPrecision(digits || 4)));
  }
  function section(title, text) {
    var s = el("section", "chart-section");
    s.appendChild(el("h2", null, title));
    if (text) s.appendChild(el("p", "note", text));
    charts.appendChild(s);
    return s;
  }
  function chartWidth() { return Math.max(320, Math.min(charts.clientWidth || 900, 1200) - 20); }
  function finiteOr(v, d) { return isFinite(v) ? v : d; }
  function track(name, u) { api.charts[name] = u; return u; }
  function logAxisRange(min, max) {
    var lo = Math.pow(10, Math.floor(Math.log10(min))), hi = Math.pow(10, Math.ceil(Math.log10(max)));
    return [lo, hi];
  }
  // A plain line chart of arrays (x first), for the charts that do not resample.
  // A log axis' ticks at 1, 2 and 5 times the powers of ten within [lo, hi], not at the range's own start.
  function logSplits(lo, hi) {
    var ticks = [];
    for (var e = Math.floor(Math.log10(lo)); e <= Math.ceil(Math.log10(hi)); e++) {
      [1, 2, 5].forEach(function (m) { var v = m * Math.pow(10, e); if (v >= lo && v <= hi) ticks.push(v); });
    }
    return ticks;
  }

  function lineChart(name, parent, title, xs, series, opts) {
    opts = opts || {};
    var cfg = {
      title: title,
      width: chartWidth(),
      height: opts.height || 300,
      scales: { x: { time: false, distr: opts.logX ? 3 : 1 } },
      axes: [{ label: opts.xLabel || "" }, { label: opts.yLabel || "", size: 60 }],
      series: [{ label: opts.xLabel || "x", value: function (u, v) { return fmt(v, 5); } }],
      legend: { live: true },
      cursor: { drag: { x: true, y: false } },
    };
    if (opts.logY) cfg.scales.y = { distr: 3 };
    if (opts.padX) cfg.scales.x.range = function (u, lo, hi) {
      if (opts.logX) return [lo / 1.15, hi * 1.15];
      var pad = (hi - lo) * 0.05 || Math.abs(lo) * 0.05 || 1; return [lo - pad, hi + pad];
    };
    if (opts.xRange) cfg.scales.x.range = function () { return opts.xRange; };
    if (opts.yRange) cfg.scales.y = { range: function () { return opts.yRange; } };
    cfg.axes[0].values = function (u, splits) { return splits.map(function (v) { return v === null || v === undefined ? "" : fmt(v, 3); }); };
    if (opts.logX) cfg.axes[0].splits = function (u, ai, lo, hi) { return logSplits(lo, hi); };
    if (opts.categories) {  // a text axis: its values at 0, 1, 2, ... by name
      cfg.axes[0].splits = function () { return opts.categories.map(function (c, i) { return i; }); };
      cfg.axes[0].values = function () { return opts.categories; };
      cfg.scales.x.range = function () { return [-0.5, opts.categories.length - 0.5]; };
    }
    if (opts.y2) {
      cfg.scales.y2 = {};
      cfg.axes.push({ scale: "y2", side: 1, label: opts.y2Label || "", grid: { show: false }, size: 60 });
    }
    var columns = [xs];
    series.forEach(function (s, i) {
      s.values = withGaps(s.values);
      var entry = {
        label: s.label,
        stroke: s.color || palette[i % palette.length],
        width: s.width || 1.5,
        scale: s.scale || "y",
        value: function (u, v) { return fmt(v, 5); },
      };
      if (s.dash) entry.dash = s.dash;
      if (s.points) { entry.paths = function () { return null; }; entry.points = { show: true, size: 6, fill: entry.stroke }; }
      else if (s.bars) { entry.paths = uPlot.paths.bars({ size: [0.9, 100] }); entry.fill = "rgba(31,95,191,0.5)"; entry.points = { show: false }; }
      else entry.points = { show: false };
      cfg.series.push(entry);
      columns.push(s.values);
    });
    var box = el("div", "chart");
    parent.appendChild(box);
    return track(name, new uPlot(cfg, columns, box));
  }
  // A canvas of our own (Nyquist, heat maps); returns its 2D context and size.
  function canvasBox(parent, width, height) {
    var c = el("canvas", "plain-chart");
    var ratio = window.devicePixelRatio || 1;
    c.width = Math.round(width * ratio);
    c.height = Math.round(height * ratio);
    c.style.width = width + "px";
    c.style.height = height + "px";
    parent.appendChild(c);
    var g = c.getContext("2d");
    g.scale(ratio, ratio);
    g.fillStyle = "#ffffff";
    g.fillRect(0, 0, width, height);
    g.font = "12px sans-serif";
    api.canvases.push(c);
    return { canvas: c, g: g, width: width, height: height };
  }
  function colorOf(f) {  // 0..1 to a blue-white-red-free map (viridis-like)
    var stops = [[68, 1, 84], [59, 82, 139], [33, 145, 140], [94, 201, 98], [253, 231, 37]];
    f = Math.max(0, Math.min(1, f));
    var p = f * (stops.length - 1), i = Math.min(stops.length - 2, Math.floor(p)), t = p - i;
    var a = stops[i], b = stops[i + 1];
    return "rgb(" + [0, 1, 2].map(function (k) { return Math.round(a[k] + (b[k] - a[k]) * t); }).join(",") + ")";
  }
  // A heat map of cells (xs[i], ys[i], values[i]) on a grid of the distinct xs and ys.
  function heatMap(parent, title, xs, ys, values, xLabel, yLabel, unit, marks) {
    var width = Math.min(chartWidth(), 760), height = 420, left = 80, bottom = 50, top = 28, right = 110;
    var box = canvasBox(parent, width, height), g = box.g;
    function distinct(list) {
      var seen = [], keyOf = function (v) { return typeof v + ":" + v; }, keys = {};
      list.forEach(function (v) { var k = keyOf(v); if (!keys[k]) { keys[k] = 1; seen.push(v); } });
      return seen.sort(function (a, b) { return typeof a === "number" && typeof b === "number" ? a - b : String(a) < String(b) ? -1 : 1; });
    }
    var cx = distinct(xs), cy = distinct(ys);
    var lo = Infinity, hi = -Infinity;
    values.forEach(function (v) { if (isFinite(v)) { lo = Math.min(lo, v); hi = Math.max(hi, v); } });
    if (!(hi > lo)) { hi = lo + 1; }
    var pw = width - left - right, ph = height - top - bottom;
    var cw = pw / Math.max(1, cx.length), ch = ph / Math.max(1, cy.length);
    g.fillStyle = "#222"; g.fillText(title, left, 16);
    for (var i = 0; i < values.length; i++) {
      var ix = cx.indexOf(xs[i]), iy = cy.indexOf(ys[i]);
      g.fillStyle = isFinite(values[i]) ? colorOf((values[i] - lo) / (hi - lo)) : "#cccccc";
      g.fillRect(left + ix * cw, top + ph - (iy + 1) * ch, Math.ceil(cw), Math.ceil(ch));
    }
    g.strokeStyle = "#444"; g.strokeRect(left, top, pw, ph);
    g.fillStyle = "#222"; g.textAlign = "center";
    var stepX = Math.max(1, Math.ceil(cx.length / 8)), stepY = Math.max(1, Math.ceil(cy.length / 8));
    cx.forEach(function (v, k) { if (k % stepX === 0) g.fillText(fmt(v, 3), left + (k + 0.5) * cw, top + ph + 16); });
    g.fillText(xLabel, left + pw / 2, height - 8);
    g.textAlign = "right";
    cy.forEach(function (v, k) { if (k % stepY === 0) g.fillText(fmt(v, 3), left - 6, top + ph - (k + 0.5) * ch + 4); });
    g.save(); g.translate(14, top + ph / 2); g.rotate(-Math.PI / 2); g.textAlign = "center"; g.fillText(yLabel, 0, 0); g.restore();
    for (var s = 0; s <= 40; s++) {  // the colour bar
      g.fillStyle = colorOf(s / 40);
      g.fillRect(width - right + 20, top + ph - (s + 1) * ph / 41, 16, Math.ceil(ph / 41));
    }
    g.fillStyle = "#222"; g.textAlign = "left";
    g.fillText(fmt(hi, 3) + " " + unit, width - right + 40, top + 10);
    g.fillText(fmt(lo, 3) + " " + unit, width - right + 40, top + ph);
    if (marks) marks(g, function (x, y) {  // a mark at a value pair, by the nearest cells
      var fx = nearest(cx, x), fy = nearest(cy, y);
      return [left + (fx + 0.5) * cw, top + ph - (fy + 0.5) * ch];
    });
    return box;
  }
  // NaN (a value not measured) as null, which uPlot draws as a gap; NaN would spoil its ranges.
  function withGaps(values) {
    if (!values || !Array.prototype.some.call(values, function (v) { return typeof v === "number" && isNaN(v); })) return values;
    return Array.prototype.map.call(values, function (v) { return typeof v === "number" && isNaN(v) ? null : v; });
  }
  function paddedRange(values) {
    var lo = Infinity, hi = -Infinity;
    Array.prototype.forEach.call(values, function (v) { if (isFinite(v)) { lo = Math.min(lo, v); hi = Math.max(hi, v); } });
    if (lo === Infinity) return [0, 1];
    var pad = (hi - lo) * 0.06 || Math.abs(hi) * 0.1 || 1;
    return [lo - pad, hi + pad];
  }
  function nearest(list, v) {
    var best = 0, bestD = Infinity;
    list.forEach(function (w, k) {
      var d = typeof w === "number" && typeof v === "number" ? Math.abs(Math.log(Math.abs(w) + 1e-300) - Math.log(Math.abs(v) + 1e-300)) : (w === v ? 0 : Infinity);
      if (d < bestD) { bestD = d; best = k; }
    });
    return best;
  }

  // ---- a run ------------------------------------------------------------------------------
  function lowerBound(a, v) { var lo = 0, hi = a.length; while (lo < hi) { var m = (lo + hi) >> 1; if (a[m] < v) lo = m + 1; else hi = m; } return lo; }

  // The rows of [x0, x1] for `buckets` pixel columns: every row where they fit, else each
  // column's least and largest value per pixel column, so that no peak is lost.
  function viewOf(t, cols, x0, x1, buckets) {
    var i0 = Math.max(0, lowerBound(t, x0) - 1), i1 = Math.min(t.length, lowerBound(t, x1) + 1);
    var n = i1 - i0, out = [], c, k;
    if (n <= 3 * buckets) {
      out.push(t.subarray(i0, i1));
      for (c = 0; c < cols.length; c++) out.push(cols[c].subarray ? cols[c].subarray(i0, i1) : cols[c].slice(i0, i1));
      return { data: out, reduced: false, rows: n };
    }
    // Pixel columns by time: a column over one or two rows keeps them, a column over more its least and
    // largest value (in the order they came), placed at its first and last row's time.
    var xs = new Float64Array(2 * buckets + 2), ys = cols.map(function (col) { return col.subarray ? new Float32Array(2 * buckets + 2) : new Array(2 * buckets + 2); });
    var count = 0, a = i0;
    for (k = 0; k < buckets && a < i1; k++) {
      var edge = k + 1 === buckets ? Infinity : x0 + (x1 - x0) * (k + 1) / buckets;
      var b = Math.max(a, Math.min(i1, lowerBound(t, edge)));
      if (k === 0 && i0 < a) a = i0;
      if (b - a <= 2) {
        for (var q = a; q < b; q++) { xs[count] = t[q]; for (c = 0; c < cols.length; c++) ys[c][count] = cols[c][q]; count++; }
      } else {
        xs[count] = t[a]; xs[count + 1] = t[b - 1];
        for (c = 0; c < cols.length; c++) {
          var col = cols[c], lo = Infinity, hi = -Infinity, il = a, ih = a;
          for (var r = a; r < b; r++) { var v = col[r]; if (v === null) continue; if (v < lo) { lo = v; il = r; } if (v > hi) { hi = v; ih = r; } }
          if (lo === Infinity) { lo = null; hi = null; }
          ys[c][count] = il <= ih ? lo : hi; ys[c][count + 1] = il <= ih ? hi : lo;
        }
        count += 2;
      }
      a = b;
    }
    out.push(xs.subarray(0, count));
    ys.forEach(function (y) { out.push(y.subarray ? y.subarray(0, count) : y.slice(0, count)); });
    return { data: out, reduced: true, rows: n };
  }

  // Time ticks with as many decimals as their spacing has (0.4575 s, not 0.458 twice when zoomed in).
  function timeTicks(u, splits, axis, space, incr) {
    var decimals = 0;
    while (decimals < 12 && Math.abs(incr * Math.pow(10, decimals) - Math.round(incr * Math.pow(10, decimals))) > 1e-6) decimals++;
    return splits.map(function (v) { return v === null || v === undefined ? "" : v.toFixed(decimals); });
  }

  function runWaveforms() {
    var w = data.waves;
    if (!w) return;
    var cols = decodeAll(w), t = cols.t, units = w.units || {};
    var groups = [
      { name: "voltage", title: "Output and reference voltage", series: [["vo", "vo"], ["vref", "vref"]], unit: "V" },
      { name: "current", title: "Inductor and load current", series: [["il", "iL"], ["i_load", "load current"]], unit: "A" },
      { name: "control", title: "Gates and regulator output", series: [["pwm1", "gate 1"], ["pwm2", "gate 2"], ["uk", "uk"]], unit: "" },
    ];
    var names = [], arrays = [];
    // A signal not measured anywhere (i_load of a netlist without Vload) is left out; one with gaps keeps them.
    Object.keys(cols).forEach(function (k) {
      if (k === "t") return;
      if (Array.prototype.every.call(cols[k], function (v) { return isNaN(v); })) delete cols[k];
      else cols[k] = withGaps(cols[k]);
    });
    groups.forEach(function (gr) { gr.series = gr.series.filter(function (s) { return cols[s[0]]; }); gr.series.forEach(function (s) { names.push(s[0]); arrays.push(cols[s[0]]); }); });
    var fullFrom = t[Math.min(w.full_rate_from, t.length - 1)];
    // Before the full-rate rows: each decimation interval's every-step least and largest value (a pair of
    // rows), or, from a folder without waveform_extremes.npy, its means. The plain text above says which.
    var intervalExtremes = w.decimated_as === "extremes";
    var s = section("Waveforms", "Drag across a chart to zoom in, the mouse wheel zooms about the cursor, the buttons pan; " +
      "double-click or \"whole run\" goes back. Click a legend entry to hide or show its trace.");
    var bar = el("div", "toolbar"), readout = el("div", "readout");
    readout.id = "wave-readout";
    readout.textContent = "cursor: move over a chart";
    var buttons = [["whole run", function () { zoom(t[0], t[t.length - 1]); }],
      ["full-rate rows", function () { zoom(fullFrom, t[t.length - 1]); }],
      ["\u25c0 pan", function () { var r = range(); zoom(r[0] - (r[1] - r[0]) / 2, r[1] - (r[1] - r[0]) / 2); }],
      ["pan \u25b6", function () { var r = range(); zoom(r[0] + (r[1] - r[0]) / 2, r[1] + (r[1] - r[0]) / 2); }],
      ["zoom out", function () { var r = range(), m = (r[0] + r[1]) / 2, h = r[1] - r[0]; zoom(m - h, m + h); }]];
    buttons.forEach(function (b) { var e = el("button", null, b[0]); e.type = "button"; e.addEventListener("click", b[1]); bar.appendChild(e); });
    s.appendChild(bar);
    s.appendChild(readout);
    var width = chartWidth(), plots = [], current = { x0: t[0], x1: t[t.length - 1], view: null };
    function range() { return [current.x0, current.x1]; }
    function split(view) {  // the one view's columns, to each chart
      var at = 1;
      return groups.map(function (gr) { var d = [view.data[0]]; gr.series.forEach(function () { d.push(view.data[at++]); }); return d; });
    }
    function zoom(x0, x1) {
      var span = t[t.length - 1] - t[0];
      if (!(x1 > x0)) return;
      if (x1 - x0 > span) { x0 = t[0]; x1 = t[t.length - 1]; }
      if (x0 < t[0]) { x1 += t[0] - x0; x0 = t[0]; }
      if (x1 > t[t.length - 1]) { x0 -= x1 - t[t.length - 1]; x1 = t[t.length - 1]; }
      current.x0 = x0; current.x1 = x1;
      current.view = viewOf(t, arrays, x0, x1, Math.round(width * 0.9));
      var parts = split(current.view);
      plots.forEach(function (u, k) {
        u.batch(function () { u.setData(parts[k], false); u.setScale("x", { min: x0, max: x1 }); });
      });
    }
    current.view = viewOf(t, arrays, current.x0, current.x1, Math.round(width * 0.9));
    var parts = split(current.view);
    groups.forEach(function (gr, k) {
      var cfg = {
        title: gr.title,
        width: width,
        height: k === 2 ? 200 : 260,
        scales: { x: { time: false, auto: false, range: function () { return [current.x0, current.x1]; } } },
        axes: [{ label: "t [s]", values: timeTicks }, { label: gr.unit ? "[" + gr.unit + "]" : "gate, uk [pu]", size: 60 }],
        series: [{ label: "t [s]", value: function (u, v) { return fmt(v, 7); } }],
        cursor: { drag: { x: true, y: false, setScale: false }, sync: { key: "waves" },
                  bind: { dblclick: function () { return function () { zoom(t[0], t[t.length - 1]); return null; }; } } },
        legend: { live: true },
        hooks: {
          setCursor: [function (u) {
            var i = u.cursor.idx;
            if (i === null || i === undefined || !current.view) return;
            var text = "t = " + fmt(current.view.data[0][i], 7) + " s";
            names.forEach(function (n, c) { text += "   " + n + " = " + fmt(current.view.data[c + 1][i], 5) + (units[n] && units[n] !== "1" ? " " + units[n] : ""); });
            if (current.view.reduced) text += "   (least or largest over a pixel column)";
            else if (intervalExtremes && current.view.data[0][i] < fullFrom) text += "   (least or largest of an interval)";
            readout.textContent = text;
            readout.dataset.t = String(current.view.data[0][i]);
          }],
        },
      };
      gr.series.forEach(function (sr, i) {
        cfg.series.push({ label: sr[1] + (units[sr[0]] ? " [" + units[sr[0]] + "]" : ""), stroke: waveColors[sr[0]] || palette[(k * 3 + i) % palette.length],
          width: 1.25, points: { show: false }, value: function (u, v) { return fmt(v, 5); } });
      });
      var box = el("div", "chart");
      s.appendChild(box);
      var u = new uPlot(cfg, parts[k], box);
      plots.push(u);
      track("wave_" + gr.name, u);
      // The selection is read once the drag has ended (uPlot updates it while the mouse moves).
      u.over.addEventListener("mousedown", function () {
        var up = function () {
          window.removeEventListener("mouseup", up);
          setTimeout(function () {
            if (u.select.width > 3) {
              var a = u.posToVal(u.select.left, "x"), b = u.posToVal(u.select.left + u.select.width, "x");
              u.setSelect({ left: 0, top: 0, width: 0, height: 0 }, false);
              zoom(a, b);
            }
          }, 0);
        };
        window.addEventListener("mouseup", up);
      });
      u.over.addEventListener("wheel", function (e) {
        e.preventDefault();
        var r = range(), at = u.posToVal(e.offsetX, "x"), f = e.deltaY < 0 ? 0.8 : 1.25;
        zoom(at - (at - r[0]) * f, at + (r[1] - at) * f);
      }, { passive: false });
    });
    api.zoomWaves = zoom;
    api.waveRange = range;
  }

  function runSpectrum() {
    var limits = data.harmonic_limits && data.harmonic_limits.harmonics, harmonics = data.harmonics;
    if (!Array.isArray(harmonics) || harmonics.length === 0) return;
    var f = [], pct = [], ieee = [], iec = [], group = [];
    var byH = {};
    (Array.isArray(limits) ? limits : []).forEach(function (l) { byH[l.h] = l; });
    var fund = data.fundamental && data.fundamental.amplitude_V;
    var groups = {};
    if (data.distortion && Array.isArray(data.distortion.harmonics)) data.distortion.harmonics.forEach(function (g) { groups[g.h] = g; });
    harmonics.forEach(function (h) {
      f.push(h.frequency_Hz);
      pct.push(Math.max(1e-4, h.percent_of_fundamental));
      var l = byH[h.h] || {};
      ieee.push(isFinite(l.ieee519_limit_percent) ? l.ieee519_limit_percent : null);
      iec.push(isFinite(l.iec61000_2_2_level_percent) ? l.iec61000_2_2_level_percent : null);
      var gv = groups[h.h] && groups[h.h].group_V;
      group.push(isFinite(gv) && fund > 0 ? Math.max(1e-4, 100 * gv / fund) : null);
    });
    var thd = data.thd_percent || {}, d = data.distortion || {};
    var s = section("Spectrum of vo", "Harmonics 2 to 50 in % of the fundamental against their limits (log axes). THD up to the 40th: " +
      fmt(thd.up_to_40) + " %, up to the 50th: " + fmt(thd.up_to_50) + " % (limit " + fmt(thd.ieee519_limit) + " %)" +
      (isFinite(d.thdg_percent) ? "; THDG " + fmt(d.thdg_percent) + " %, THDS " + fmt(d.thds_percent) + " %" : "") + ".");
    var series = [{ label: "harmonic (single bin) [%]", values: pct, points: true, color: "#1f5fbf" }];
    if (group.some(function (v) { return v !== null; })) series.push({ label: "IEC 61000-4-7 group [%]", values: group, points: true, color: "#2e8b57" });
    series.push({ label: "IEEE 519 limit [%]", values: ieee, color: "#b22222", dash: [6, 4] });
    series.push({ label: "IEC 61000-2-2 level [%]", values: iec, color: "#d2691e" });
    lineChart("spectrum", s, "Harmonics against their limits", f, series, { logX: true, logY: true, xLabel: "frequency [Hz]", yLabel: "% of fundamental",
      xRange: [f[0] / 1.2, f[f.length - 1] * 1.2] });
  }

  function runEnvelope() {
    var e = decodeAll(data.envelope);
    if (!e.t_start) return;
    var s = section("Envelope", "One point per half cycle of the whole run, from every step: the peaks of the reference, the output, the error and the currents.");
    var series = [];
    [["vref_peak", "vref peak [V]"], ["vo_peak", "vo peak [V]"], ["error_peak", "error peak [V]"], ["tracking_error", "settling measure [V]"]].forEach(function (p) {
      if (e[p[0]]) series.push({ label: p[1], values: e[p[0]] });
    });
    [["il_peak", "|iL| peak [A]"], ["i_load_peak", "|load current| peak [A]"]].forEach(function (p) {
      if (e[p[0]]) series.push({ label: p[1], values: e[p[0]], scale: "y2", dash: [4, 3] });
    });
    lineChart("envelope", s, "Peaks per half cycle", e.t_start, series, { xLabel: "t [s]", yLabel: "[V]", y2: true, y2Label: "[A]" });
  }

  function runLoadStep() {
    var c = decodeAll(data.load_step_curve);
    if (!c.t_after_step_s) return;
    var ls = data.load_step || {};
    var verdicts = Array.isArray(ls.classes) ? ls.classes.map(function (k) { return "class " + k["class"] + (k.holds ? " holds" : " left at " + fmt(k.first_breach_after_step_s) + " s"); }).join(", ") : "";
    var s = section("Load step: deviation against the dynamic performance classes", "Largest deviation " + fmt(ls.max_deviation_percent) + " % at " +
      fmt(ls.max_deviation_after_step_s) + " s after the step; class " + fmt(ls.dynamic_class) + (verdicts ? " (" + verdicts + ")" : "") + ".");
    var series = [{ label: "deviation [%]", values: c.deviation_percent, color: "#1f5fbf", width: 2 }];
    [1, 2, 3].forEach(function (k, i) {
      var colors = ["#b22222", "#d2691e", "#7b4fb0"];
      if (c["class" + k + "_upper_percent"]) {
        series.push({ label: "class " + k + " upper [%]", values: c["class" + k + "_upper_percent"], color: colors[i], dash: [6, 3] });
        series.push({ label: "class " + k + " lower [%]", values: c["class" + k + "_lower_percent"], color: colors[i], dash: [2, 3] });
      }
    });
    lineChart("load_step", s, "Deviation after the step", c.t_after_step_s, series, { logX: true, xLabel: "time after the step [s]", yLabel: "% of the reference peak" });
  }

  // ---- a loop -----------------------------------------------------------------------------
  function loopPage() {
    var p = decodeAll(data.predicted), m = decodeAll(data.measured), mg = data.margins || {};
    if (!p.f_Hz) return;
    var marg = "phase margin " + fmt(mg.phase_margin_deg) + " deg at " + fmt(mg.phase_margin_f_Hz) + " Hz, gain margin " +
      fmt(mg.gain_margin_dB) + " dB at " + fmt(mg.gain_margin_f_Hz) + " Hz, modulus margin " + fmt(mg.modulus_margin) + ".";
    var s = section("Loop gain (Bode)", data.stable ? marg : "UNSTABLE: the model's closed loop has poles outside the unit circle; no margin holds.");
    // The measured points on the predicted frequencies' axis: a series of its own on the same x.
    function merged(predX, predY, measX, measY) {
      var xs = [], a = [], b = [], i = 0, j = 0;
      while (i < predX.length || j < (measX ? measX.length : 0)) {
        if (measX && j < measX.length && (i >= predX.length || measX[j] <= predX[i])) { xs.push(measX[j]); a.push(null); b.push(measY[j]); j++; }
        else { xs.push(predX[i]); a.push(predY[i]); b.push(null); i++; }
      }
      return [xs, a, b];
    }
    function bode(name, parent, title, predKey, measKey, yLabel, extra, logY) {
      var mm = merged(p.f_Hz, p[predKey], m.f_Hz, m[measKey]);
      var series = [{ label: "predicted", values: mm[1], color: "#1f5fbf" }];
      if (m.f_Hz) series.push({ label: "measured", values: mm[2], points: true, color: "#b22222" });
      if (extra) series.push({ label: extra.label, values: mm[0].map(function () { return extra.value; }), color: "#777", dash: [4, 4], width: 1 });
      return lineChart(name, parent, title, mm[0], series, { logX: true, logY: logY, xLabel: "frequency [Hz]", yLabel: yLabel, height: 260 });
    }
    bode("loop_gain", s, "Loop gain", "loop_gain_dB", "loop_gain_dB", "[dB]", { label: "0 dB", value: 0 });
    bode("loop_phase", s, "Loop phase", "loop_phase_deg", "loop_phase_deg", "[deg]", { label: "-180 deg", value: -180 });

    var ns = section("Nyquist", "The loop gain in the complex plane (predicted line, measured points) with the critical point -1 and the unit circle; zoomed to |L| < 4.");
    var box = canvasBox(ns, Math.min(chartWidth(), 560), 480), g = box.g;
    var pts = [], meas = [], lim = 2;
    function toXY(dB, deg) { var r = Math.pow(10, dB / 20), a = deg * Math.PI / 180; return [r * Math.cos(a), r * Math.sin(a)]; }
    for (var i = 0; i < p.f_Hz.length; i++) { var q = toXY(p.loop_gain_dB[i], p.loop_phase_deg[i]); pts.push(q); if (Math.hypot(q[0], q[1]) < 4) lim = Math.max(lim, Math.abs(q[0]), Math.abs(q[1])); }
    if (m.f_Hz) for (i = 0; i < m.f_Hz.length; i++) meas.push(toXY(m.loop_gain_dB[i], m.loop_phase_deg[i]));
    lim = Math.min(lim * 1.1, 4);
    var W = box.width, H = box.height, sc = Math.min(W, H) / (2 * lim) * 0.9;
    function X(x) { return W / 2 + x * sc; } function Y(y) { return H / 2 - y * sc; }
    g.strokeStyle = "#ccc"; g.beginPath(); g.moveTo(0, Y(0)); g.lineTo(W, Y(0)); g.moveTo(X(0), 0); g.lineTo(X(0), H); g.stroke();
    g.strokeStyle = "#999"; g.setLineDash([4, 4]); g.beginPath(); g.arc(X(0), Y(0), sc, 0, 2 * Math.PI); g.stroke(); g.setLineDash([]);
    g.save(); g.beginPath(); g.rect(0, 0, W, H); g.clip();
    g.strokeStyle = "#1f5fbf"; g.lineWidth = 1.5; g.beginPath();
    // The curve leaves the view at each resonance: drawn up to 3 views out, clipped; a jump between two
    // frequencies longer than a quarter of the view is a stretch too coarsely sampled to draw as a chord.
    var pen = false, last = null;
    pts.forEach(function (q) {
      if (Math.abs(q[0]) > 3 * lim || Math.abs(q[1]) > 3 * lim) { pen = false; return; }
      if (pen && last && Math.hypot(q[0] - last[0], q[1] - last[1]) > lim / 2) pen = false;
      if (!pen) g.moveTo(X(q[0]), Y(q[1])); else g.lineTo(X(q[0]), Y(q[1]));
      pen = true; last = q;
    });
    g.stroke(); g.restore();
    g.fillStyle = "#b22222"; meas.forEach(function (q) { g.beginPath(); g.arc(X(q[0]), Y(q[1]), 3, 0, 2 * Math.PI); g.fill(); });
    g.fillStyle = "#000"; g.beginPath(); g.arc(X(-1), Y(0), 4, 0, 2 * Math.PI); g.fill(); g.fillText("-1", X(-1) - 16, Y(0) - 6);
    g.fillText("Re", W - 20, Y(0) - 6); g.fillText("Im", X(0) + 6, 14);

    var cs = section("Closed loop: reference to output");
    bode("closed_loop", cs, "Closed-loop gain", "closed_loop_dB", "closed_loop_dB", "[dB]");
    bode("closed_phase", cs, "Closed-loop phase", "closed_loop_deg", "closed_loop_deg", "[deg]");
    var zs = section("Output impedance", "The closed loop's output impedance, predicted and measured, beside the filter's alone (open loop).");
    var mm = merged(p.f_Hz, p.impedance_ohm, m.f_Hz, m.impedance_ohm);
    var open = merged(p.f_Hz, p.open_loop_impedance_ohm || p.impedance_ohm, m.f_Hz, m.impedance_ohm)[1];
    var zseries = [{ label: "predicted [ohm]", values: mm[1], color: "#1f5fbf" }];
    if (m.f_Hz) zseries.push({ label: "measured [ohm]", values: mm[2], points: true, color: "#b22222" });
    if (p.open_loop_impedance_ohm) zseries.push({ label: "open loop [ohm]", values: open, color: "#777", dash: [5, 4] });
    lineChart("impedance", zs, "Output impedance", mm[0], zseries, { logX: true, logY: true, xLabel: "frequency [Hz]", yLabel: "[ohm]" });
  }

  // ---- a stability map --------------------------------------------------------------------
  function stabilityPage() {
    var m = decodeAll(data.map), x = data.x || {}, y = data.y || {};
    var xName = x.parameter || "x", yName = y.parameter || "y";
    if (!m[xName] || !m[yName]) return;
    var s = section("Stability map", "Each point's loop margins over " + xName + " and " + yName + "; grey: unstable. The marker is the power stage's own point.");
    var choose = el("select"), layers = ["phase_margin_deg", "gain_margin_dB", "modulus_margin", "spectral_radius"].filter(function (k) { return m[k]; });
    layers.forEach(function (k) { var o = el("option", null, k); o.value = k; choose.appendChild(o); });
    var label = el("label", null, "layer: "); label.appendChild(choose); s.appendChild(label);
    var holder = el("div"); s.appendChild(holder);
    function draw() {
      holder.textContent = "";
      var key = choose.value, values = Array.prototype.slice.call(m[key]);
      if (key !== "spectral_radius") values = values.map(function (v, i) { return m.spectral_radius[i] < 1 ? v : NaN; });
      heatMap(holder, key + " over " + xName + " and " + yName, Array.prototype.slice.call(m[xName]), Array.prototype.slice.call(m[yName]), values,
        xName + " [" + (x.unit || "") + "]", yName + " [" + (y.unit || "") + "]", "", function (g, at) {
          var sp = data.stage_point;
          if (sp && isFinite(sp[xName]) && isFinite(sp[yName])) { var q = at(sp[xName], sp[yName]); g.strokeStyle = "#ff00ff"; g.lineWidth = 2; g.strokeRect(q[0] - 6, q[1] - 6, 12, 12); }
          (Array.isArray(data.boundary) ? data.boundary : []).forEach(function (b) { var q = at(b.x, b.y); g.fillStyle = "#ffffff"; g.fillRect(q[0] - 1.5, q[1] - 1.5, 3, 3); });
        });
    }
    choose.addEventListener("change", draw);
    draw();
  }

  // ---- a sweep ----------------------------------------------------------------------------
  function sweepPage() {
    var r = data.runs || {}, run = decode(r.run), metricNames = r.metric_names || [], inputNames = r.input_names || [];
    var metrics = {};
    metricNames.forEach(function (k) { metrics[k] = decode(r.metrics[k]); });
    var inputs = r.inputs || {}, texts = r.texts || {}, status = texts.status || [];
    var kept = {};
    (data.kept || []).forEach(function (k) { kept[k] = true; });
    var preferred = metricNames.indexOf("thd50_pct") >= 0 ? "thd50_pct" : metricNames[0];
    function metricSelect(onChange) {
      var sel = el("select");
      metricNames.forEach(function (k) { var o = el("option", null, k); o.value = k; sel.appendChild(o); });
      sel.value = preferred;
      sel.addEventListener("change", onChange);
      return sel;
    }
    var c = data.cells;
    if (c && Array.isArray(c.x) && c.x.length) {
      var hs = section("Heat map over " + c.x_name + " and " + c.y_name, "Each cell's mean over its runs (every run of the store).");
      var hsel = metricSelect(drawHeat), hl = el("label", null, "metric: "), holder = el("div");
      hl.appendChild(hsel); hs.appendChild(hl); hs.appendChild(holder);
      var means = {};
      Object.keys(c.mean || {}).forEach(function (k) { means[k] = decode(c.mean[k]); });
      function drawHeat() {
        holder.textContent = "";
        heatMap(holder, hsel.value + " (mean per cell)", c.x, c.y, Array.prototype.slice.call(means[hsel.value] || []), c.x_name, c.y_name, "");
      }
      drawHeat();
    }
    if (inputNames.length && run.length) {
      var first = inputNames[0], xv = inputs[first] || [];
      var numeric = xv.every(function (v) { return typeof v === "number"; });
      var categories = [];
      if (!numeric) xv.forEach(function (v) { if (categories.indexOf(String(v)) < 0) categories.push(String(v)); });
      var ms = section("Metric against " + first, "One point per run (the runs the page holds)" +
        (numeric ? "." : ", spread a little sideways within each value of " + first + "."));
      var msel = metricSelect(drawMetric), ml = el("label", null, "metric: "), mholder = el("div");
      ml.appendChild(msel); ms.appendChild(ml); ms.appendChild(mholder);
      function drawMetric() {
        mholder.textContent = "";
        var values = metrics[msel.value], order = [];
        for (var i = 0; i < run.length; i++) order.push(i);
        var xOf = function (i) { return numeric ? xv[i] : categories.indexOf(String(xv[i])) + (i % 7 - 3) * 0.02; };
        order.sort(function (a, b) { return xOf(a) - xOf(b); });
        lineChart("metric_vs_axis", mholder, msel.value + " against " + first, order.map(xOf),
          [{ label: msel.value, values: order.map(function (i) { return finiteOr(values[i], null); }), points: true }],
          { xLabel: first, yLabel: msel.value, padX: true, categories: numeric ? null : categories, yRange: paddedRange(values), logX: numeric && xv.every(function (v) { return v > 0; }) && Math.max.apply(null, xv) / Math.min.apply(null, xv) > 8 });
      }
      drawMetric();
    }
    if (run.length > 1) {
      var mc = section(Number(data.samples) > 1 ? "Monte Carlo spread" : "Spread over the runs", "A histogram of the chosen metric over the runs the page holds.");
      var hsel2 = metricSelect(drawHist), hl2 = el("label", null, "metric: "), hholder = el("div");
      hl2.appendChild(hsel2); mc.appendChild(hl2); mc.appendChild(hholder);
      function drawHist() {
        hholder.textContent = "";
        var v = Array.prototype.filter.call(metrics[hsel2.value], function (x) { return isFinite(x); });
        if (!v.length) { hholder.appendChild(el("p", "note", "no finite value")); return; }
        var lo = Math.min.apply(null, v), hi = Math.max.apply(null, v), bins = Math.max(5, Math.min(40, Math.round(Math.sqrt(v.length) * 2)));
        if (!(hi > lo)) hi = lo + 1;
        var xs = [], counts = [];
        for (var k = 0; k < bins; k++) { xs.push(lo + (k + 0.5) * (hi - lo) / bins); counts.push(0); }
        v.forEach(function (x) { counts[Math.min(bins - 1, Math.floor((x - lo) / (hi - lo) * bins))]++; });
        lineChart("histogram", hholder, hsel2.value + ": runs per bin", xs, [{ label: "runs", values: counts, bars: true }],
          { xLabel: hsel2.value, yLabel: "runs", padX: true, yRange: [0, Math.max.apply(null, counts) * 1.1] });
      }
      drawHist();
    }
    sweepTable(run, metricNames, metrics, inputNames, inputs, texts, kept);
  }

  function sweepTable(run, metricNames, metrics, inputNames, inputs, texts, kept) {
    var lim = data.limited || {};
    var s = section("Runs", lim.limited ? "The table holds " + lim.embedded + " of " + lim.total + " runs: those with the highest " + lim.by + "." :
      "Every run of the store. Click a heading to sort (again: the other way); filter by status or by a metric's range.");
    var bar = el("div", "toolbar");
    var st = el("select"); st.id = "status-filter";
    ["all"].concat(Array.from(new Set(texts.status || []))).forEach(function (k) { var o = el("option", null, k === null ? "none" : k); o.value = k; st.appendChild(o); });
    var fm = el("select"); fm.id = "metric-filter";
    metricNames.forEach(function (k) { var o = el("option", null, k); o.value = k; fm.appendChild(o); });
    if (metricNames.indexOf("thd50_pct") >= 0) fm.value = "thd50_pct";
    var lo = el("input"), hi = el("input");
    lo.id = "metric-min"; hi.id = "metric-max"; lo.placeholder = "min"; hi.placeholder = "max"; lo.size = 8; hi.size = 8;
    [el("span", null, "status "), st, el("span", null, "  metric "), fm, lo, hi].forEach(function (e) { bar.appendChild(e); });
    var count = el("span", "note"); bar.appendChild(count);
    s.appendChild(bar);
    var wrap = el("div", "table-wrap"), table = el("table", "runs"), thead = el("thead"), tbody = el("tbody");
    table.id = "runs-table";
    wrap.appendChild(table); table.appendChild(thead); table.appendChild(tbody); s.appendChild(wrap);
    var columns = [{ key: "run", get: function (i) { return run[i]; }, numeric: true }, { key: "status", get: function (i) { return texts.status ? texts.status[i] : null; } }];
    inputNames.forEach(function (k) { columns.push({ key: k, get: function (i) { return inputs[k][i]; }, numeric: (inputs[k] || []).every(function (v) { return v === null || typeof v === "number"; }) }); });
    metricNames.forEach(function (k) { columns.push({ key: k, get: function (i) { var v = metrics[k][i]; return isFinite(v) ? v : null; }, numeric: true }); });
    columns.push({ key: "reasons", get: function (i) { var t = texts.reasons ? texts.reasons[i] : null; return t && t !== "[]" ? t : ""; } });
    var sort = { key: "run", dir: 1 }, tr = el("tr");
    columns.forEach(function (col) {
      var th = el("th", null, col.key);
      th.dataset.key = col.key;
      th.addEventListener("click", function () { sort = { key: col.key, dir: sort.key === col.key ? -sort.dir : 1 }; render(); });
      tr.appendChild(th);
    });
    thead.appendChild(tr);
    var maxShown = 1000;
    // SQLite's order: NULL first ascending, last descending; ties by run.
    function compare(col) {
      return function (a, b) {
        var x = col.get(a), y = col.get(b), d;
        if (x === null && y === null) d = 0;
        else if (x === null) d = -1;
        else if (y === null) d = 1;
        else if (col.numeric) d = x < y ? -1 : x > y ? 1 : 0;
        else d = String(x) < String(y) ? -1 : String(x) > String(y) ? 1 : 0;
        return d !== 0 ? d * sort.dir : run[a] - run[b];
      };
    }
    function render() {
      var col = columns.filter(function (c) { return c.key === sort.key; })[0];
      var want = st.value, mk = fm.value, a = parseFloat(lo.value), b = parseFloat(hi.value);
      var rows = [];
      for (var i = 0; i < run.length; i++) {
        if (want !== "all" && String((texts.status || [])[i]) !== want) continue;
        var v = metrics[mk] ? metrics[mk][i] : NaN;
        if (isFinite(a) && !(v >= a)) continue;
        if (isFinite(b) && !(v <= b)) continue;
        rows.push(i);
      }
      rows.sort(compare(col));
      tbody.textContent = "";
      rows.slice(0, maxShown).forEach(function (i) {
        var row = el("tr");
        row.dataset.run = String(run[i]);
        row.className = "status-" + String((texts.status || [])[i]).replace(/[^a-z]/g, "");
        columns.forEach(function (c, k) {
          var v = c.get(i), td = el("td", c.numeric ? "number" : null);
          if (k === 0 && kept[run[i]]) {
            var link = el("a", null, String(v));
            link.href = "runs/run-" + String(run[i]) + "/report.html";
            td.appendChild(link);
          } else {
            td.textContent = v === null ? "" : c.numeric ? fmt(v, 5) : String(v);
          }
          row.appendChild(td);
        });
        tbody.appendChild(row);
      });
      Array.prototype.forEach.call(thead.querySelectorAll("th"), function (th) {
        th.className = th.dataset.key === sort.key ? (sort.dir > 0 ? "sorted-up" : "sorted-down") : "";
      });
      count.textContent = "  " + rows.length + " runs" + (rows.length > maxShown ? ", the first " + maxShown + " shown" : "");
    }
    [st, fm].forEach(function (e) { e.addEventListener("change", render); });
    [lo, hi].forEach(function (e) { e.addEventListener("input", render); });
    render();
    api.sortRuns = function (key, dir) { sort = { key: key, dir: dir }; render(); };
  }

  try {
    if (data.kind === "run") { runWaveforms(); runSpectrum(); runEnvelope(); runLoadStep(); }
    else if (data.kind === "loop") loopPage();
    else if (data.kind === "stability") stabilityPage();
    else if (data.kind === "sweep") sweepPage();
  } finally {
    requestAnimationFrame(function () {
      api.ready = true;
      api.readyMs = performance.now();
      document.body.dataset.ready = "1";
    });
  }
})();
