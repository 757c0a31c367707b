#include "core/shell/task_runner.h"

#include <gio/gio.h>

#include <memory>
#include <optional>

#include "core/app/identity.h"
#include "core/shell/log.h"

namespace pimblet::shell {

namespace {

struct Job {
  std::function<Result<Json>()> work;
  // The answer as JSON text, or why there is none. Serialised on the worker: an answer
  // can be long (an avatar's manifest), and the main loop only passes the text on.
  std::optional<Result<std::string>> result;
  ReplyPtr reply;
};

void run_job(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* job = static_cast<Job*>(data);
  try {
    auto result = job->work();
    job->result = result ? Result<std::string>::ok(reply_json(result.value()))
                         : Result<std::string>::fail(result.error());
  } catch (const std::exception& e) {
    job->result = Result<std::string>::fail(exception_message(e));
  } catch (...) {
    job->result = Result<std::string>::fail("the background task failed for an unknown reason");
  }
  g_task_return_boolean(task, TRUE);
}

// Back on the starting thread: the job, and with it the reply, is released here and
// never on the worker.
void finish_job(GObject*, GAsyncResult*, gpointer data) {
  std::unique_ptr<Job> job(static_cast<Job*>(data));
  if (!job->result) {
    job->reply->reject("the background task ended without a result");
  } else if (*job->result) {
    job->reply->resolve_json_text(job->result->value());
  } else {
    job->reply->reject(job->result->error());
  }
}

struct Step {
  std::function<void()> work;
  std::function<void()> then;
};

void run_step(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* step = static_cast<Step*>(data);
  try {
    step->work();
  } catch (...) {
    // `then` still runs and finds no outcome.
  }
  g_task_return_boolean(task, TRUE);
}

void finish_step(GObject*, GAsyncResult*, gpointer data) {
  std::unique_ptr<Step> step(static_cast<Step*>(data));
  // Runs inside a GLib callback: an exception must end here, not take the program down.
  try {
    step->then();
  } catch (const std::exception& e) {
    log::error(identity::kLogTarget,
               "[APP] A background task's last step failed: " + exception_message(e));
  } catch (...) {
    log::error(identity::kLogTarget, "[APP] A background task's last step failed");
  }
}

}  // namespace

void run_in_background_then(std::function<void()> work, std::function<void()> then) {
  auto* step = new Step{std::move(work), std::move(then)};
  GTask* task = g_task_new(nullptr, nullptr, finish_step, step);
  g_task_set_task_data(task, step, nullptr);
  g_task_run_in_thread(task, run_step);
  g_object_unref(task);
}

void run_in_background(std::function<Result<Json>()> work, ReplyPtr reply) {
  auto* job = new Job{std::move(work), std::nullopt, std::move(reply)};
  GTask* task = g_task_new(nullptr, nullptr, finish_job, job);
  g_task_set_task_data(task, job, nullptr);
  g_task_run_in_thread(task, run_job);
  g_object_unref(task);
}

}  // namespace pimblet::shell
