// Where the library's own text goes: the lines it writes without being asked
// for them (SM2 verification's diagnostics, the tallies' key lines, the
// watchdog's count line) and, by default, the root logger's lines.
//
// One sink serves the whole process. Start-up sets it from
// StartupOptions::output (init/startup.h); without one it is
// StandardOutputSink(), which writes each text to the stream it names, byte
// for byte as the library always has:
//
//   corvane::Startup({.output = &corvane::StderrOutputSink()});  // stdout stays the tool's
//
// A sink of one's own implements Write:
//
//   class Collect final : public corvane::OutputSink {
//    public:
//     void Write(corvane::OutputStream s, std::string_view text) override {
//       std::lock_guard<std::mutex> lock(mu_);
//       (s == corvane::OutputStream::kStdout ? out_ : err_).append(text);
//     }
//     ...
//   };
//
// The root logger follows the sink chosen at start-up: with the standard
// sink its handler is log::StdoutHandler() as before; with any other it
// writes its lines through the sink as kStdout text (in the terminal format
// when the sink's IsTerminal(kStdout) says so). To send the log elsewhere
// later, replace the root's handler: `log::Root().SetHandler(handler)`,
// e.g. `log::StderrHandler()` or a `log::StreamHandler` over a writer of
// your own (common/log/log.h); `log::SinkWriter(sink, stream)` makes such
// a writer for any sink.
//
// Thread contract: a sink's Write is called from any thread (block checks
// verify signatures on several threads at once), so it must be thread-safe;
// the three sinks here are. The process's sink is set once, by start-up.
#ifndef CORVANE_COMMON_OUTPUT_H_
#define CORVANE_COMMON_OUTPUT_H_

#include <string_view>

namespace corvane {

// The stream a text is meant for when nothing reroutes it.
enum class OutputStream {
  kStdout,
  kStderr
};

class OutputSink {
 public:
  virtual ~OutputSink();
  // Writes `text` as meant for `stream`. Must be thread-safe; errors are
  // the sink's own business (the library has no one to report them to).
  virtual void Write(OutputStream stream, std::string_view text) = 0;
  // Whether text for `stream` ends up on a terminal, which picks the root
  // logger's coloured format. Default: false.
  virtual bool IsTerminal(OutputStream stream) const;
};

// Today's behaviour: kStdout text to standard output, kStderr text to
// standard error, each written and flushed through stdio at once (so it
// follows whatever the program wrote there through stdio before it).
OutputSink& StandardOutputSink();
// Everything to standard error, keeping standard output to the program.
OutputSink& StderrOutputSink();
// Drops everything.
OutputSink& DiscardOutputSink();

// The process's sink: StandardOutputSink() until start-up sets another.
OutputSink& Output();

}  // namespace corvane

#endif  // CORVANE_COMMON_OUTPUT_H_
