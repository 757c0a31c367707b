#include "core/shell/task_runner.h"

#include <gio/gio.h>

#include <memory>
#include <optional>

namespace pimblet::shell {

namespace {

struct Job {
  std::function<Result<Json>()> work;
  std::optional<Result<Json>> result;
  ReplyPtr reply;
};

void run_job(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* job = static_cast<Job*>(data);
  try {
    job->result = job->work();
  } catch (const std::exception& e) {
    job->result = Result<Json>::fail(e.what());
  }
  g_task_return_boolean(task, TRUE);
}

// Back on the starting thread: the job, and with it the reply, is released here and
// never on the worker.
void finish_job(GObject*, GAsyncResult*, gpointer data) {
  std::unique_ptr<Job> job(static_cast<Job*>(data));
  if (job->result) {
    job->reply->settle(std::move(*job->result));
  } else {
    job->reply->reject("the background task ended without a result");
  }
}

}  // namespace

void run_in_background(std::function<Result<Json>()> work, ReplyPtr reply) {
  auto* job = new Job{std::move(work), std::nullopt, std::move(reply)};
  GTask* task = g_task_new(nullptr, nullptr, finish_job, job);
  g_task_set_task_data(task, job, nullptr);
  g_task_run_in_thread(task, run_job);
  g_object_unref(task);
}

}  // namespace pimblet::shell
