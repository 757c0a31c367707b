// Ombrin's rig: one function that turns a pose description into an SVG frame.
//
// Coordinates are frame pixels (256 x 256, y down). The body is an egg-shaped
// blob; everything attached to it (ears, face, shoulders, hips) is given
// in body-local coordinates (origin at the body centre) and follows the body's
// tilt. Hands are body-local too, so held props move with the body; ankles are
// world coordinates so feet stay planted on the ground.

export const SIZE = 256;
export const GROUND = 251; // bottom of the feet's outline
export const FOOT_RY = 6.5;
const OUTER = 2.5; // dark outer line, outside the rim
const RIM = 3; // light rim between the dark line and the fill
export const FOOT_CY = GROUND - OUTER - RIM - FOOT_RY;
export const ANKLE_Y = FOOT_CY - 3;

export const BASE = { cx: 128, cy: 142, rx: 58, ry: 70 };

export const C = {
  outer: "#140e26",
  rim: "#b7aaff",
  hi: "#5f50a8",
  mid: "#30275f",
  lo: "#1b1535",
  limb: "#282050",
  ear: "#30275f",
  earIn: "#8b6fd6",
  lid: "#473b88",
  white: "#fbfaff",
  iris: "#5a44c8",
  pupil: "#0d0818",
  line: "#ece7ff",
  mouth: "#12091f",
  tongue: "#ff86a4",
  blush: "#ff7fb3",
  tear: "#8fd6ff",
};

const ARM_W = 11;
const LEG_W = 14;
const HAND_R = 8;

export const f1 = (n) => Math.round(n * 100) / 100;
const pt = (p) => `${f1(p[0])},${f1(p[1])}`;

export function rot(x, y, deg, px, py) {
  const a = (deg * Math.PI) / 180;
  const c = Math.cos(a);
  const s = Math.sin(a);
  const dx = x - px;
  const dy = y - py;
  return [px + dx * c - dy * s, py + dx * s + dy * c];
}

// ---------------------------------------------------------------- pose setup

export function arm(hx, hy, o = {}) {
  return { hand: [hx, hy], ...o };
}
export function leg(ax, ay, o = {}) {
  return { ankle: [ax, ay], ...o };
}

function normalise(p) {
  const sx = p.sx ?? 1;
  const sy = p.sy ?? 1;
  const rx = BASE.rx * sx;
  const ry = BASE.ry * sy;
  const cx = BASE.cx + (p.bx ?? 0);
  // By default the body keeps its bottom where the standing body has it, so
  // squash and stretch pivot on the hips.
  const cy = BASE.cy + BASE.ry - ry + (p.bob ?? 0);
  return {
    dx: 0,
    dy: 0,
    tilt: 0,
    look: [0.35, 0],
    eyes: "open",
    lid: 0,
    brows: null,
    mouth: "smile",
    blush: 0,
    face: [0, 0],
    ears: [0, 0],
    props: [],
    ...p,
    body: { cx, cy, rx, ry },
  };
}

function makeCtx(p) {
  const b = p.body;
  const pivot = [b.cx, b.cy + b.ry];
  const bw = (x, y) => rot(b.cx + x, b.cy + y, p.tilt, pivot[0], pivot[1]);
  const fx = 7 + p.face[0];
  const fy = -16 + p.face[1];
  const ctx = {
    p,
    b,
    pivot,
    bw,
    face: { x: fx, y: fy },
    eyeL: [fx - 20, fy],
    eyeR: [fx + 20, fy],
    mouth: [fx + 2, fy + 33],
    shoulder: (side) => [side === "L" ? -b.rx * 0.84 : b.rx * 0.84, 6],
    hip: (side) => [side === "L" ? -21 * (b.rx / BASE.rx) : 21 * (b.rx / BASE.rx), b.ry - 14],
  };
  ctx.arms = {};
  for (const side of ["L", "R"]) {
    const a = (p.arms && p.arms[side]) || defaultArm(side, b);
    ctx.arms[side] = resolveArm(ctx, side, a);
  }
  ctx.legs = {};
  for (const side of ["L", "R"]) {
    const l = (p.legs && p.legs[side]) || defaultLeg(side, ctx);
    ctx.legs[side] = resolveLeg(ctx, side, l);
  }
  ctx.hand = (side) => ctx.arms[side].hw;
  return ctx;
}

function defaultArm(side, b) {
  const s = side === "L" ? -1 : 1;
  return arm(s * (b.rx * 0.84 + 15), 42);
}

function defaultLeg(side, ctx) {
  const hip = ctx.bw(...ctx.hip(side));
  return leg(hip[0] + (side === "L" ? -3 : 3), ANKLE_Y);
}

function resolveArm(ctx, side, a) {
  const s = side === "L" ? -1 : 1;
  const sh = ctx.shoulder(side);
  const sw = ctx.bw(...sh);
  const hw = a.world ? a.hand : ctx.bw(...a.hand);
  const d = [hw[0] - sw[0], hw[1] - sw[1]];
  const len = Math.hypot(d[0], d[1]) || 1;
  let mid = [(sw[0] + hw[0]) / 2, (sw[1] + hw[1]) / 2];
  if (a.elbow) {
    mid = [mid[0] + a.elbow[0], mid[1] + a.elbow[1]];
  } else {
    // bend outward, away from the body
    let n = [-d[1] / len, d[0] / len];
    if (n[0] * s < 0) n = [-n[0], -n[1]];
    const k = (a.bend ?? 0.14) * len;
    mid = [mid[0] + n[0] * k, mid[1] + n[1] * k];
  }
  // the quadratic control point that puts the curve through `mid`
  const ctrl = [2 * mid[0] - (sw[0] + hw[0]) / 2, 2 * mid[1] - (sw[1] + hw[1]) / 2];
  const dir = Math.atan2(hw[1] - ctrl[1], hw[0] - ctrl[0]);
  return {
    ...a,
    side,
    sw,
    hw,
    ctrl,
    dir,
    style: a.style ?? "fist",
    front: !!a.front,
    hidden: !!a.hidden,
  };
}

function resolveLeg(ctx, side, l) {
  const hw = ctx.bw(...ctx.hip(side));
  const aw = l.ankle;
  let mid = [(hw[0] + aw[0]) / 2, (hw[1] + aw[1]) / 2];
  if (l.knee) mid = [mid[0] + l.knee[0], mid[1] + l.knee[1]];
  const ctrl = [2 * mid[0] - (hw[0] + aw[0]) / 2, 2 * mid[1] - (hw[1] + aw[1]) / 2];
  return { ...l, side, hw, aw, ctrl, toe: l.toe ?? 0, front: !!l.front };
}

// ------------------------------------------------------------------ drawing

function eggPath(rx, ry) {
  // egg: a touch wider towards the bottom
  const pts = [];
  const n = 72;
  for (let i = 0; i < n; i++) {
    const t = (i / n) * Math.PI * 2;
    const sy = Math.sin(t);
    const w = 1 + 0.07 * sy;
    pts.push([rx * Math.cos(t) * w, ry * sy]);
  }
  return smoothClosed(pts);
}

// Catmull-Rom through the points, as cubic Béziers.
export function smoothClosed(pts) {
  const n = pts.length;
  let d = `M${pt(pts[0])}`;
  for (let i = 0; i < n; i++) {
    const p0 = pts[(i - 1 + n) % n];
    const p1 = pts[i];
    const p2 = pts[(i + 1) % n];
    const p3 = pts[(i + 2) % n];
    const c1 = [p1[0] + (p2[0] - p0[0]) / 6, p1[1] + (p2[1] - p0[1]) / 6];
    const c2 = [p2[0] - (p3[0] - p1[0]) / 6, p2[1] - (p3[1] - p1[1]) / 6];
    d += `C${pt(c1)} ${pt(c2)} ${pt(p2)}`;
  }
  return d + "Z";
}

function earPath(ctx, side) {
  const { b, p } = ctx;
  const s = side === "L" ? -1 : 1;
  const base = side === "L" ? -118 : -64;
  const droop = p.ears[side === "L" ? 0 : 1] * s; // positive = droops outward
  const onEgg = (deg) => {
    const t = (deg * Math.PI) / 180;
    const w = 1 + 0.07 * Math.sin(t);
    return [b.rx * Math.cos(t) * w * 0.97, b.ry * Math.sin(t) * 0.97];
  };
  const b1 = onEgg(base - 13);
  const b2 = onEgg(base + 13);
  const m = onEgg(base);
  const ang = ((base + droop + s * 8) * Math.PI) / 180;
  const tip = [m[0] + Math.cos(ang) * 34, m[1] + Math.sin(ang) * 34];
  const c1 = [
    (b1[0] + tip[0]) / 2 + Math.cos(ang - Math.PI / 2) * 7,
    (b1[1] + tip[1]) / 2 + Math.sin(ang - Math.PI / 2) * 7,
  ];
  const c2 = [
    (b2[0] + tip[0]) / 2 + Math.cos(ang + Math.PI / 2) * 7,
    (b2[1] + tip[1]) / 2 + Math.sin(ang + Math.PI / 2) * 7,
  ];
  const outer = `M${pt(b1)}Q${pt(c1)} ${pt(tip)}Q${pt(c2)} ${pt(b2)}Z`;
  const lerp = (a, c, t) => [a[0] + (c[0] - a[0]) * t, a[1] + (c[1] - a[1]) * t];
  const i1 = lerp(b1, b2, 0.28);
  const i2 = lerp(b1, b2, 0.72);
  const it = lerp(m, tip, 0.7);
  const inner = `M${pt(lerp(i1, m, 0.1))}Q${pt(lerp(c1, it, 0.45))} ${pt(it)}Q${pt(lerp(c2, it, 0.45))} ${pt(lerp(i2, m, 0.1))}Z`;
  return { outer, inner };
}

function strokeLayers(d, width, extra = "") {
  return (
    `<path d="${d}" fill="none" stroke="${C.outer}" stroke-width="${f1(width + 2 * (OUTER + RIM))}" stroke-linecap="round" stroke-linejoin="round"${extra}/>` +
    `<path d="${d}" fill="none" stroke="${C.rim}" stroke-width="${f1(width + 2 * RIM)}" stroke-linecap="round" stroke-linejoin="round"${extra}/>`
  );
}

function outlineShape(shape, extra = "") {
  // shape is an element without fill/stroke attributes, e.g. `<ellipse .../>`
  const tag = shape.replace(/\/>$/, "");
  return (
    `${tag} fill="${C.outer}" stroke="${C.outer}" stroke-width="${2 * (OUTER + RIM)}" stroke-linejoin="round"${extra}/>` +
    `${tag} fill="${C.rim}" stroke="${C.rim}" stroke-width="${2 * RIM}" stroke-linejoin="round"${extra}/>`
  );
}

function limbD(from, ctrl, to) {
  return `M${pt(from)}Q${pt(ctrl)} ${pt(to)}`;
}

function handShape(a) {
  const [x, y] = a.hw;
  if (a.style === "open") {
    // a mitten: palm plus a thumb bump
    const ang = (a.dir * 180) / Math.PI;
    return {
      shapes: [
        `<ellipse cx="${f1(x)}" cy="${f1(y)}" rx="${HAND_R + 1.5}" ry="${HAND_R}" transform="rotate(${f1(ang)} ${f1(x)} ${f1(y)})"/>`,
        `<circle cx="${f1(x + Math.cos(a.dir - 1.3) * 8)}" cy="${f1(y + Math.sin(a.dir - 1.3) * 8)}" r="3.6"/>`,
      ],
    };
  }
  if (a.style === "point") {
    const d = a.pointDir ?? a.dir;
    const tip = [x + Math.cos(d) * 16, y + Math.sin(d) * 16];
    const up = [
      x + Math.cos(d - Math.PI / 2) * 9 + Math.cos(d) * 2,
      y + Math.sin(d - Math.PI / 2) * 9 + Math.sin(d) * 2,
    ];
    return {
      strokes: [
        { d: `M${pt([x, y])}L${pt(tip)}`, w: 5.5 },
        { d: `M${pt([x, y])}L${pt(up)}`, w: 5 },
      ],
      shapes: [`<circle cx="${f1(x)}" cy="${f1(y)}" r="${HAND_R}"/>`],
    };
  }
  return { shapes: [`<circle cx="${f1(x)}" cy="${f1(y)}" r="${HAND_R}"/>`] };
}

function drawHandOutline(a) {
  const h = handShape(a);
  let s = "";
  for (const st of h.strokes || []) s += strokeLayers(st.d, st.w);
  for (const sh of h.shapes) s += outlineShape(sh);
  return s;
}
function drawHandFill(a) {
  const h = handShape(a);
  let s = "";
  for (const st of h.strokes || [])
    s += `<path d="${st.d}" fill="none" stroke="${C.limb}" stroke-width="${st.w}" stroke-linecap="round"/>`;
  for (const sh of h.shapes) s += sh.replace(/\/>$/, ` fill="${C.limb}"/>`);
  return s;
}

function armOutline(a) {
  if (a.hidden) return "";
  return strokeLayers(limbD(a.sw, a.ctrl, a.hw), ARM_W) + drawHandOutline(a);
}
function armFill(a) {
  if (a.hidden) return "";
  return (
    `<path d="${limbD(a.sw, a.ctrl, a.hw)}" fill="none" stroke="${C.limb}" stroke-width="${ARM_W}" stroke-linecap="round"/>` +
    drawHandFill(a)
  );
}

function footShape(l) {
  const [x, y] = l.aw;
  if (l.sole) {
    // sole turned towards the viewer (sitting with feet out in front)
    return `<ellipse cx="${f1(x)}" cy="${f1(y)}" rx="10.5" ry="12" transform="rotate(${f1(l.toe)} ${f1(x)} ${f1(y)})"/>`;
  }
  const t = (l.toe * Math.PI) / 180;
  const cx = x + Math.cos(t) * 5 - Math.sin(t) * 3;
  const cy = y + Math.sin(t) * 5 + Math.cos(t) * 3;
  return `<ellipse cx="${f1(cx)}" cy="${f1(cy)}" rx="12" ry="${FOOT_RY}" transform="rotate(${f1(l.toe)} ${f1(cx)} ${f1(cy)})"/>`;
}
function solePads(l) {
  if (!l.sole) return "";
  const [x, y] = l.aw;
  const pad = (dx, dy, rx, ry) =>
    `<ellipse cx="${f1(dx)}" cy="${f1(dy)}" rx="${rx}" ry="${ry}" fill="${C.earIn}"/>`;
  return `<g transform="translate(${f1(x)} ${f1(y)}) rotate(${f1(l.toe)})">${pad(0, 4, 5.5, 4.5)}${pad(-5.5, -5, 2.3, 2.6)}${pad(0, -7.5, 2.3, 2.6)}${pad(5.5, -5, 2.3, 2.6)}</g>`;
}
function legOutline(l) {
  return strokeLayers(limbD(l.hw, l.ctrl, l.aw), LEG_W) + outlineShape(footShape(l));
}
function legFill(l) {
  return (
    `<path d="${limbD(l.hw, l.ctrl, l.aw)}" fill="none" stroke="${C.limb}" stroke-width="${LEG_W}" stroke-linecap="round"/>` +
    footShape(l).replace(/\/>$/, ` fill="${C.limb}"/>`) +
    solePads(l)
  );
}

// ---------------------------------------------------------------------- face

function eye(ctx, side, state, uid) {
  const [cx, cy] = side === "L" ? ctx.eyeL : ctx.eyeR;
  const p = ctx.p;
  const look = p.look;
  const ln = (d, w = 4) =>
    `<path d="${d}" fill="none" stroke="${C.line}" stroke-width="${w}" stroke-linecap="round" stroke-linejoin="round"/>`;
  const s = side === "L" ? 1 : -1;
  switch (state) {
    case "closed": // relaxed, lashes down
      return ln(
        `M${f1(cx - 11)},${f1(cy + 1)}Q${f1(cx)},${f1(cy + 10)} ${f1(cx + 11)},${f1(cy + 1)}`,
      );
    case "happy":
      return ln(
        `M${f1(cx - 11)},${f1(cy + 6)}Q${f1(cx)},${f1(cy - 10)} ${f1(cx + 11)},${f1(cy + 6)}`,
      );
    case "line":
      return ln(`M${f1(cx - 11)},${f1(cy + 2)}L${f1(cx + 11)},${f1(cy + 2)}`);
    case "squeeze":
      return ln(
        `M${f1(cx - 9 * s)},${f1(cy - 8)}L${f1(cx + 8 * s)},${f1(cy)}L${f1(cx - 9 * s)},${f1(cy + 8)}`,
      );
    case "wink": // the closed eye of a wink: a cheeky curve
      return (
        ln(`M${f1(cx - 11)},${f1(cy + 2)}Q${f1(cx)},${f1(cy - 8)} ${f1(cx + 11)},${f1(cy + 2)}`) +
        ln(`M${f1(cx + 9 * -s)},${f1(cy - 3)}l${f1(5 * -s)},-4`, 3)
      );
    default:
      break;
  }
  const wide = state === "wide";
  const spiral = state === "spiral";
  const rx = wide ? 17 : 15.5;
  const ry = wide ? 21.5 : 19.5;
  const id = `eye${uid}${side}`;
  let g = `<clipPath id="${id}"><ellipse cx="${f1(cx)}" cy="${f1(cy)}" rx="${rx}" ry="${ry}"/></clipPath>`;
  g += `<ellipse cx="${f1(cx)}" cy="${f1(cy)}" rx="${rx + 1.5}" ry="${ry + 1.5}" fill="${C.outer}"/>`;
  g += `<g clip-path="url(#${id})"><ellipse cx="${f1(cx)}" cy="${f1(cy)}" rx="${rx}" ry="${ry}" fill="${C.white}"/>`;
  if (spiral) {
    let d = "";
    for (let i = 0; i <= 60; i++) {
      const t = i / 60;
      const a = t * Math.PI * 5 * s + (side === "L" ? 0 : 1.5);
      const r = 1 + t * 11;
      d += `${i ? "L" : "M"}${f1(cx + Math.cos(a) * r)},${f1(cy + Math.sin(a) * r * 1.2)}`;
    }
    g += `<path d="${d}" fill="none" stroke="${C.iris}" stroke-width="2.6" stroke-linecap="round"/>`;
  } else {
    const ix = cx + look[0] * (wide ? 6 : 4.5);
    const iy = cy + 2 + look[1] * 6;
    const ir = wide ? 6.5 : 10;
    const pr = wide ? 3.6 : 6;
    g += `<circle cx="${f1(ix)}" cy="${f1(iy)}" r="${ir}" fill="${C.iris}"/>`;
    g += `<circle cx="${f1(ix)}" cy="${f1(iy)}" r="${pr}" fill="${C.pupil}"/>`;
    const hr = wide ? 2.3 : p.sparkle ? 4.4 : 3.6;
    g += `<circle cx="${f1(ix - ir * 0.35)}" cy="${f1(iy - ir * 0.42)}" r="${hr}" fill="#fff"/>`;
    g += `<circle cx="${f1(ix + ir * 0.38)}" cy="${f1(iy + ir * 0.38)}" r="${f1(hr * 0.45)}" fill="#fff"/>`;
    if (p.sparkle) g += sparkleShape(ix + ir * 0.45, iy - ir * 0.55, 3.4, "#fff");
  }
  if (p.teary) {
    g += `<ellipse cx="${f1(cx)}" cy="${f1(cy + ry)}" rx="${rx + 2}" ry="${f1(ry * 0.45)}" fill="${C.tear}" opacity="0.85"/>`;
    g += `<ellipse cx="${f1(cx + 4)}" cy="${f1(cy + ry * 0.7)}" rx="3" ry="1.6" fill="#fff" opacity="0.9"/>`;
  }
  const lid = p.lid;
  if (lid > 0) {
    const ly = cy - ry + 2 * ry * lid;
    g += `<path d="M${f1(cx - rx - 3)},${f1(cy - ry - 3)}L${f1(cx + rx + 3)},${f1(cy - ry - 3)}L${f1(cx + rx + 3)},${f1(ly - 2)}Q${f1(cx)},${f1(ly + 9)} ${f1(cx - rx - 3)},${f1(ly - 2)}Z" fill="${C.lid}"/>`;
    g += `<path d="M${f1(cx - rx - 3)},${f1(ly - 2)}Q${f1(cx)},${f1(ly + 9)} ${f1(cx + rx + 3)},${f1(ly - 2)}" fill="none" stroke="${C.outer}" stroke-width="3"/>`;
  }
  g += `</g>`;
  return g;
}

export function sparkleShape(x, y, r, fill, extra = "") {
  const k = r * 0.28;
  return `<path d="M${f1(x)},${f1(y - r)}Q${f1(x + k)},${f1(y - k)} ${f1(x + r)},${f1(y)}Q${f1(x + k)},${f1(y + k)} ${f1(x)},${f1(y + r)}Q${f1(x - k)},${f1(y + k)} ${f1(x - r)},${f1(y)}Q${f1(x - k)},${f1(y - k)} ${f1(x)},${f1(y - r)}Z" fill="${fill}"${extra}/>`;
}

function brows(ctx) {
  const t = ctx.p.brows;
  if (!t) return "";
  const ln = (d) =>
    `<path d="${d}" fill="none" stroke="${C.line}" stroke-width="4" stroke-linecap="round"/>`;
  let s = "";
  for (const side of ["L", "R"]) {
    const [cx, cy] = side === "L" ? ctx.eyeL : ctx.eyeR;
    const k = side === "L" ? 1 : -1; // +1: inner end is to the right
    const by = cy - 25;
    if (t === "angry") s += ln(`M${f1(cx - 11 * k)},${f1(by - 4)}L${f1(cx + 9 * k)},${f1(by + 5)}`);
    else if (t === "sad")
      s += ln(`M${f1(cx - 11 * k)},${f1(by + 4)}L${f1(cx + 9 * k)},${f1(by - 4)}`);
    else if (t === "raised")
      s += ln(`M${f1(cx - 10)},${f1(by - 2)}Q${f1(cx)},${f1(by - 9)} ${f1(cx + 10)},${f1(by - 2)}`);
    else if (t === "curious") {
      if (side === "R")
        s += ln(
          `M${f1(cx - 10)},${f1(by - 4)}Q${f1(cx)},${f1(by - 11)} ${f1(cx + 10)},${f1(by - 4)}`,
        );
      else s += ln(`M${f1(cx - 10)},${f1(by + 1)}L${f1(cx + 10)},${f1(by + 1)}`);
    }
  }
  return s;
}

function mouth(ctx) {
  const [mx, my] = ctx.mouth;
  const T = (d) => `<g transform="translate(${f1(mx)} ${f1(my)})">${d}</g>`;
  const ln = (d, w = 3.5) =>
    `<path d="${d}" fill="none" stroke="${C.line}" stroke-width="${w}" stroke-linecap="round" stroke-linejoin="round"/>`;
  const open = (d, tongue = true, tongueY = 0) =>
    `<clipPath id="mouthclip"><path d="${d}"/></clipPath>` +
    `<path d="${d}" fill="${C.mouth}"/>` +
    (tongue
      ? `<g clip-path="url(#mouthclip)"><ellipse cx="0" cy="${f1(tongueY)}" rx="9" ry="6" fill="${C.tongue}"/></g>`
      : "") +
    `<path d="${d}" fill="none" stroke="${C.line}" stroke-width="2.6" stroke-linejoin="round"/>`;
  switch (ctx.p.mouth) {
    case "none":
      return "";
    case "smile":
      return T(ln("M-9,-2Q0,8 9,-2"));
    case "small":
      return T(ln("M-6,-1Q0,5 6,-1"));
    case "grin":
      return T(open("M-12,-3Q0,0 12,-3Q10,14 0,15Q-10,14 -12,-3Z", true, 13));
    case "laugh":
      return T(open("M-15,-5Q0,-2 15,-5Q13,19 0,20Q-13,19 -15,-5Z", true, 17));
    case "o":
      return T(open("M-5,0A5,6 0 1,0 5,0A5,6 0 1,0 -5,0Z", false));
    case "O":
      return T(open("M-8,2A8,11 0 1,0 8,2A8,11 0 1,0 -8,2Z", true, 11));
    case "yawn":
      return T(open("M-11,4A11,16 0 1,0 11,4A11,16 0 1,0 -11,4Z", true, 16));
    case "talk":
      return T(open("M-9,-2Q0,1 9,-2Q8,11 0,12Q-8,11 -9,-2Z", true, 11));
    case "shout":
      return T(open("M-12,-4Q0,-7 12,-4Q10,16 0,17Q-10,16 -12,-4Z", true, 15));
    case "frown":
      return T(ln("M-9,5Q0,-4 9,5"));
    case "flat":
      return T(ln("M-7,2L7,2"));
    case "wavy":
      return T(ln("M-11,2q2.75,-4 5.5,0t5.5,0t5.5,0t5.5,0", 3));
    case "pout":
      return T(ln("M-6,4Q0,-2 6,4"));
    case "pursed":
      return T(
        `<ellipse cx="0" cy="2" rx="3.5" ry="3" fill="${C.mouth}" stroke="${C.line}" stroke-width="2.6"/>`,
      );
    case "blow":
      return T(
        `<ellipse cx="4" cy="2" rx="3.6" ry="3.6" fill="${C.mouth}" stroke="${C.line}" stroke-width="2.6"/>`,
      );
    case "cat":
      return T(ln("M-10,-1Q-5,6 0,0Q5,6 10,-1", 3));
    case "tongue":
      return T(
        `<ellipse cx="6" cy="4" rx="4.5" ry="4" fill="${C.tongue}" stroke="${C.line}" stroke-width="2"/>` +
          ln("M-9,-2Q0,8 9,-2"),
      );
    case "chew":
      return T(ln("M-5,1q2.5,3 5,0t5,0", 3));
    case "smirk":
      return T(ln("M-8,1Q2,6 10,-3"));
    case "timid":
      return T(ln("M-5,0Q0,3 5,0", 3));
    default:
      return T(ln("M-9,-2Q0,8 9,-2"));
  }
}

function face(ctx, uid) {
  const p = ctx.p;
  let s = "";
  if (p.blush > 0) {
    const o = Math.min(1, p.blush) * 0.65;
    const [lx, ly] = ctx.eyeL;
    const [rx, ry] = ctx.eyeR;
    s += `<ellipse cx="${f1(lx - 10)}" cy="${f1(ly + 24)}" rx="10" ry="5.5" fill="${C.blush}" opacity="${f1(o)}"/>`;
    s += `<ellipse cx="${f1(rx + 11)}" cy="${f1(ry + 24)}" rx="9" ry="5.5" fill="${C.blush}" opacity="${f1(o)}"/>`;
    if (p.blush > 1) {
      // hatch lines for a deep blush
      for (const [x, y] of [
        [lx - 10, ly + 24],
        [rx + 11, ry + 24],
      ]) {
        s += `<path d="M${f1(x - 5)},${f1(y + 2)}l3,-5M${f1(x)},${f1(y + 2)}l3,-5M${f1(x + 5)},${f1(y + 2)}l3,-5" stroke="#ffd0e4" stroke-width="1.6" stroke-linecap="round"/>`;
      }
    }
  }
  const eyes = Array.isArray(p.eyes) ? p.eyes : [p.eyes, p.eyes];
  s += eye(ctx, "L", eyes[0], uid);
  s += eye(ctx, "R", eyes[1], uid);
  s += brows(ctx);
  s += mouth(ctx);
  return s;
}

// --------------------------------------------------------------------- frame

let uidCounter = 0;

export function drawFrame(pose, opts = {}) {
  const p = normalise(pose);
  const ctx = makeCtx(p);
  const { b } = ctx;
  const uid = ++uidCounter;
  const bodyT = `rotate(${f1(p.tilt)} ${f1(ctx.pivot[0])} ${f1(ctx.pivot[1])}) translate(${f1(b.cx)} ${f1(b.cy)})`;
  const layer = (name, inBody = false) =>
    p.props
      .filter((pr) => pr.layer === name && !!pr.body === inBody)
      .map((pr) => pr.draw(ctx))
      .join("");

  const egg = eggPath(b.rx, b.ry);
  const ears = ["L", "R"].map((s) => earPath(ctx, s));
  const sideArms = ["L", "R"].map((s) => ctx.arms[s]).filter((a) => !a.front);
  const frontArms = ["L", "R"].map((s) => ctx.arms[s]).filter((a) => a.front);
  const backLegs = ["L", "R"].map((s) => ctx.legs[s]).filter((l) => !l.front);
  const frontLegs = ["L", "R"].map((s) => ctx.legs[s]).filter((l) => l.front);

  let s = "";
  s += `<defs>`;
  s += `<radialGradient id="bodyGrad" cx="0.38" cy="0.3" r="0.78"><stop offset="0" stop-color="${C.hi}"/><stop offset="0.55" stop-color="${C.mid}"/><stop offset="1" stop-color="${C.lo}"/></radialGradient>`;
  s += `</defs>`;
  if (p.clip != null) {
    // hidden behind a vertical border left of `clip`
    s += `<clipPath id="edge"><rect x="${f1(p.clip)}" y="0" width="${f1(SIZE - p.clip)}" height="${SIZE}"/></clipPath><g clip-path="url(#edge)">`;
  }
  s += `<g transform="translate(${f1(p.dx)} ${f1(p.dy)})">`;
  s += layer("back");
  s += `<g transform="${bodyT}">${layer("back", true)}</g>`;

  // pass 1: one continuous silhouette outline
  for (const l of backLegs) s += legOutline(l);
  for (const a of sideArms) s += armOutline(a);
  s += `<g transform="${bodyT}">`;
  for (const e of ears) s += outlineShape(`<path d="${e.outer}"/>`);
  s += outlineShape(`<path d="${egg}"/>`);
  s += `</g>`;

  // pass 2: fills (limb fills cover the body rim where they join)
  for (const l of backLegs) s += legFill(l);
  for (const a of sideArms) s += armFill(a);
  s += `<g transform="${bodyT}">`;
  for (const e of ears)
    s += `<path d="${e.outer}" fill="${C.ear}"/><path d="${e.inner}" fill="${C.earIn}" opacity="0.55"/>`;
  s += `<path d="${egg}" fill="url(#bodyGrad)"/>`;
  // soft belly light and a gloss spot
  s += `<ellipse cx="${f1(b.rx * 0.05)}" cy="${f1(b.ry * 0.5)}" rx="${f1(b.rx * 0.55)}" ry="${f1(b.ry * 0.32)}" fill="#8a78e0" opacity="0.13"/>`;
  s += `<ellipse cx="${f1(-b.rx * 0.45)}" cy="${f1(-b.ry * 0.55)}" rx="13" ry="7.5" fill="#ffffff" opacity="0.2" transform="rotate(-35 ${f1(-b.rx * 0.45)} ${f1(-b.ry * 0.55)})"/>`;
  s += layer("skin", true);
  s += face(ctx, uid);
  s += layer("face", true);
  s += `</g>`;

  for (const l of frontLegs) s += legOutline(l) + legFill(l);
  s += layer("mid");
  s += `<g transform="${bodyT}">${layer("mid", true)}</g>`;
  for (const a of frontArms) s += armOutline(a) + armFill(a);
  s += layer("front");
  s += `<g transform="${bodyT}">${layer("front", true)}</g>`;
  s += layer("top");
  s += `<g transform="${bodyT}">${layer("top", true)}</g>`;
  s += `</g>`;
  if (p.clip != null) s += `</g>`;
  const vb = opts.viewBox ?? `0 0 ${SIZE} ${SIZE}`;
  const w = opts.width ?? SIZE;
  const h = opts.height ?? SIZE;
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${h}" viewBox="${vb}">${s}</svg>`;
}
