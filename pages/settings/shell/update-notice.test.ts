import { describe, expect, it } from "vitest";
import { recordingLogger } from "../../shared/testing/recording-logger";
import { UpdateNotice } from "./update-notice";

/** A check_for_update whose answers the test hands out one by one. */
function pendingChecks() {
  const answers: Array<(value: boolean | Error) => void> = [];
  const invoke = <T>() =>
    new Promise<T>((resolve, reject) =>
      answers.push((value) =>
        value instanceof Error ? reject(value.message) : resolve(value as T),
      ),
    );
  return { answers, invoke };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe("the update notice", () => {
  it("a broadcast shows the link at once, and a check that started before it cannot hide it", async () => {
    const checks = pendingChecks();
    const notice = new UpdateNotice(checks.invoke, recordingLogger());
    const running = notice.check();
    notice.receive(true);
    expect(notice.isAvailable).toBe(true);
    checks.answers[0](false);
    await running;
    expect(notice.isAvailable).toBe(true);
  });

  it("of two overlapping checks only the later one counts; a failure counts as none available", async () => {
    const checks = pendingChecks();
    const log = recordingLogger();
    const notice = new UpdateNotice(checks.invoke, log);
    const first = notice.check();
    const second = notice.check();
    checks.answers[1](true);
    await second;
    checks.answers[0](false);
    await first;
    expect(notice.isAvailable).toBe(true);

    const third = notice.check();
    checks.answers[2](new Error("unknown command `check_for_update`"));
    await third;
    await settle();
    expect(notice.isAvailable).toBe(false);
    expect(log.messages("warn")).toEqual(["Could not check for updates"]);
  });
});
