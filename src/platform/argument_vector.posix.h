#pragma once
// The argv array a new process is started with: the program's path, then its
// arguments, then the terminating null. Owns its strings, so the pointers stay
// valid for as long as the vector lives.
#include <filesystem>
#include <string>
#include <vector>

namespace velmoran::platform {

class ArgumentVector {
 public:
  ArgumentVector(const std::filesystem::path& program, const std::vector<std::string>& args) {
    storage_.reserve(args.size() + 1);
    storage_.push_back(program.string());
    storage_.insert(storage_.end(), args.begin(), args.end());
    for (auto& arg : storage_) pointers_.push_back(arg.data());
    pointers_.push_back(nullptr);
  }
  ArgumentVector(const ArgumentVector&) = delete;
  ArgumentVector& operator=(const ArgumentVector&) = delete;

  const char* program() const { return storage_.front().c_str(); }
  char* const* argv() { return pointers_.data(); }

 private:
  std::vector<std::string> storage_;
  std::vector<char*> pointers_;
};

}  // namespace velmoran::platform
