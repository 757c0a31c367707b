// The last days as stacked bars, one stack per day, drawn by Chart.js on a canvas (no
// inline style sheets, no eval: the page's Content-Security-Policy allows neither). The
// colours come from the page's style sheet, so the chart follows the light or dark palette.
import {
  BarController,
  BarElement,
  CategoryScale,
  Chart,
  Legend,
  LinearScale,
  Tooltip,
  type ChartConfiguration,
} from "chart.js";
import { useEffect, useRef } from "react";
import type { PageLogger } from "../../shared/logger";
import { CHARTED_OUTCOMES, type DayCounts } from "./break-days";

Chart.register(BarController, BarElement, CategoryScale, LinearScale, Legend, Tooltip);

export const OUTCOME_LABELS: Record<(typeof CHARTED_OUTCOMES)[number], string> = {
  done: "Done",
  natural: "Natural break",
  snoozed: "Snoozed",
  skipped: "Skipped",
};

const DARK = "(prefers-color-scheme: dark)";

/** The palette in force, read from the style sheet's custom properties. */
function palette(element: Element) {
  const style = getComputedStyle(element);
  const read = (name: string) => style.getPropertyValue(name).trim();
  return {
    font: style.fontFamily,
    text: read("--muted"),
    lines: read("--lines"),
    outcome: Object.fromEntries(CHARTED_OUTCOMES.map((o) => [o, read(`--break-${o}`)])) as Record<
      (typeof CHARTED_OUTCOMES)[number],
      string
    >,
  };
}

function configuration(days: readonly DayCounts[], colours: ReturnType<typeof palette>) {
  // The page's own typeface; Chart.js would otherwise draw in its default one.
  const font = { family: colours.font };
  const config: ChartConfiguration<"bar"> = {
    type: "bar",
    data: {
      labels: days.map((d) => d.label),
      datasets: CHARTED_OUTCOMES.map((o) => ({
        label: OUTCOME_LABELS[o],
        data: days.map((d) => d.counts[o]),
        backgroundColor: colours.outcome[o],
        borderRadius: 3,
        maxBarThickness: 36,
      })),
    },
    options: {
      // Drawn at once: the numbers are the point, and a settled canvas can be read back.
      animation: false,
      responsive: true,
      maintainAspectRatio: false,
      scales: {
        x: {
          stacked: true,
          grid: { display: false },
          ticks: { color: colours.text, font },
          border: { color: colours.lines },
        },
        y: {
          stacked: true,
          beginAtZero: true,
          ticks: { color: colours.text, precision: 0, font },
          grid: { color: colours.lines },
          border: { display: false },
        },
      },
      plugins: {
        legend: {
          position: "bottom",
          labels: { color: colours.text, boxWidth: 12, boxHeight: 12, font },
        },
      },
    },
  };
  return config;
}

export function BreakChart({ days, log }: { days: readonly DayCounts[]; log: PageLogger }) {
  const canvas = useRef<HTMLCanvasElement>(null);

  useEffect(() => {
    const element = canvas.current;
    // A document without a 2D canvas (a test DOM) shows the table inside instead.
    if (!element?.getContext("2d")) return;
    let chart: Chart<"bar"> | null = null;
    const draw = () => {
      chart?.destroy();
      try {
        chart = new Chart(element, configuration(days, palette(element)));
      } catch (error) {
        chart = null;
        log.warn("Could not draw the chart of breaks", error);
      }
    };
    draw();
    const scheme = window.matchMedia?.(DARK);
    scheme?.addEventListener("change", draw);
    return () => {
      scheme?.removeEventListener("change", draw);
      chart?.destroy();
    };
  }, [days, log]);

  const total = days.reduce(
    (sum, d) => sum + CHARTED_OUTCOMES.reduce((n, o) => n + d.counts[o], 0),
    0,
  );
  return (
    <div className="break-chart">
      <canvas
        ref={canvas}
        role="img"
        aria-label={`Breaks over the last ${days.length} days: ${total} in all`}
      >
        <table>
          <caption>Breaks per day</caption>
          <thead>
            <tr>
              <th scope="col">Day</th>
              {CHARTED_OUTCOMES.map((o) => (
                <th key={o} scope="col">
                  {OUTCOME_LABELS[o]}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {days.map((d) => (
              <tr key={d.start}>
                <th scope="row">{d.label}</th>
                {CHARTED_OUTCOMES.map((o) => (
                  <td key={o}>{d.counts[o]}</td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
      </canvas>
    </div>
  );
}
