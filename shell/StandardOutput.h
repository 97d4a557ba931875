// '-' as the file of a batch output: the output goes to standard output.
// It is made in a private temporary file first (PDFs and workbooks are
// written by libraries that want a file to seek in) and copied out whole
// once the run has made it, so a run that fails writes nothing there.
#pragma once

#include <string>

namespace shell {

// The name a batch option gives for standard output.
inline constexpr char kStandardOutputName[] = "-";

class StandardOutput {
  public:
    StandardOutput() = default;
    // Removes the temporary file and its folder.
    ~StandardOutput();
    StandardOutput(const StandardOutput&) = delete;
    StandardOutput& operator=(const StandardOutput&) = delete;

    // The file an output named `path` is written to: `path` itself, or for
    // "-" the temporary file (with `extension`, for libraries that go by
    // it). Raises rtl::EInOutError when no temporary folder can be made.
    std::string Target(const std::string& path, const std::string& extension);
    // Copies what was written to the temporary file to standard output.
    // Raises rtl::EInOutError when standard output does not take it.
    void Send();

  private:
    std::string folder_;
    std::string file_;
};

}  // namespace shell
