#include "hosts/cli/cli_host.h"

#include <cctype>
#include <chrono>
#include <string>
#include <string_view>

#include <lienzo/lienzo.h>
#include "hosts/cli/cli_site.h"
#include "hosts/cli/progress_line.h"
#include "hosts/common/snapshot_file.h"
#include "hosts/common/transform_names.h"
#include "hosts/common/user_cache_folder.h"
#include "lienzo/message_loop.h"
#include "platform/core/error.h"

namespace lienzo::cli {
namespace {

// Keeps the loop going until nothing is under way and nothing is queued.
void RunUntilIdle(ProgressLine& progress) {
  rt::MessageLoop& loop = rt::MessageLoop::Current();
  while (loop.Busy() || loop.HasQueued()) {
    loop.PollOnce(std::chrono::milliseconds(100));
  }
  progress.Done();
}

int StepFailed(std::FILE* err, const std::string& what, int32_t number,
               const std::string& description) {
  std::fprintf(err, "lienzo: %s failed: %d %s\n", OneLine(what).c_str(), number,
               OneLine(description).c_str());
  return kExitStepFailed;
}

// Failures of the loop's own tasks have no caller either: they go where the
// control's notification failures go, and count the same. The loop's earlier
// handler comes back when the run ends.
class LoopFailuresToSite {
 public:
  explicit LoopFailuresToSite(rt::Site& site)
      : previous_(rt::MessageLoop::Current().SetFailureHandler(
            [&site](const rt::Error& e) { site.ReportFailure(e); })) {}
  LoopFailuresToSite(const LoopFailuresToSite&) = delete;
  LoopFailuresToSite& operator=(const LoopFailuresToSite&) = delete;
  ~LoopFailuresToSite() { rt::MessageLoop::Current().SetFailureHandler(std::move(previous_)); }

 private:
  rt::MessageLoop::FailureHandler previous_;
};

// Method names are matched without regard to letter case, as the control's
// dispatch matches them.
bool IsRotate(const std::string& method) {
  static constexpr std::string_view kRotate = "rotate";
  if (method.size() != kRotate.size()) return false;
  for (size_t i = 0; i < method.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(method[i])) != kRotate[i]) return false;
  return true;
}

void WriteAll(std::FILE* out, const std::string& bytes, const std::string& what) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fflush(out) != 0) {
    // The module exports the error type, not its helpers.
    throw rt::Error(rt::err::kPathAccess,
                    rt::Error(rt::err::kPathAccess).description() + ": cannot write " + what);
  }
}

}  // namespace

int RunHost(const Options& options, std::FILE* out, std::FILE* err) {
  ProgressLine progress(err);
  CliSite site(
      err, [&progress] { progress.Clear(); },
      [&progress](const rt::TransferProgress& moved) { progress.Report(moved); });
  const LoopFailuresToSite loopFailures(site);
  std::optional<Control> made;
  try {
    CreateOptions create;
    // Without --folder the download goes to the user's cache: the folder of
    // an installed library is not the user's to write.
    // A named folder that is not there yet is made, as the cache folder is.
    create.folder =
        options.folder.empty() ? hosts::UserCacheFolder() : hosts::NamedFolder(options.folder);
    create.connectTimeoutSeconds = options.connectTimeoutSeconds.value_or(0);
    create.progressTimeoutSeconds = options.timeoutSeconds.value_or(0);
    create.decodeThreads = options.threads.value_or(0);
    made.emplace(Control::Create(kDefaultProgId, create));
  } catch (const rt::Error& e) {
    return StepFailed(err, "create", e.number(), e.description());
  }
  Control& control = *made;
  control.SetSite(&site);

  rt::PropertyBag bag;
  for (const auto& [key, value] : options.params) bag.Set(key, rt::Variant(value));
  if (options.propertiesFirst) {
    control.LoadProperties(bag);
    control.Resize(options.width, options.height);
  } else {
    control.Resize(options.width, options.height);
    control.LoadProperties(bag);
  }
  RunUntilIdle(progress);

  for (const Step& step : options.steps) {
    switch (step.kind) {
      case Step::Kind::Call: {
        std::vector<rt::Variant> args;
        if (step.hasArgument) args.emplace_back(step.argument);
        const rt::InvokeResult r = control.Call(step.method, std::move(args));
        if (!r.ok()) return StepFailed(err, step.method, r.number, r.description);
        // rotate mirrors for any name it does not know, as it should; the
        // user who typed one learns that it was not one of the five.
        if (step.hasArgument && IsRotate(step.method) && !hosts::IsTransformName(step.argument)) {
          progress.Clear();
          std::fprintf(err, "lienzo: note: rotate %s\n",
                       OneLine(hosts::UnknownTransformNote(step.argument)).c_str());
          std::fflush(err);
        }
        if (!r.value.isEmpty()) {
          try {
            WriteAll(out, OneLine(r.value.toText()) + "\n", "the standard output");
          } catch (const rt::Error& e) {
            return StepFailed(err, step.method, e.number(), e.description());
          }
        }
        break;
      }
      case Step::Kind::Click: {
        // A right-button release over the picture box, which sits at the
        // control's top-left corner, then the named item of the popup.
        site.AnswerNextPopup(step.target);
        control.MouseUp(2, 0.0f, 0.0f);
        if (!site.popupShown() || !site.popupMatched())
          return StepFailed(err, "click " + step.target, rt::err::kInvalidCall,
                            site.popupShown() ? "the menu has no item \"" + step.target + "\""
                                              : "no menu opened over the picture");
        break;
      }
      case Step::Kind::Save: {
        try {
          const rt::Snapshot shown = control.Render();
          if (step.target == "-") {
            WriteAll(out, hosts::EncodeSnapshot(shown, step.format), "the standard output");
          } else {
            hosts::SaveSnapshot(step.target, shown, step.format);
          }
        } catch (const rt::Error& e) {
          return StepFailed(err, "save " + step.target, e.number(), e.description());
        }
        break;
      }
    }
    RunUntilIdle(progress);
  }
  return site.failures() > 0 ? kExitNotificationFailed : kExitSuccess;
}

}  // namespace lienzo::cli
