#pragma once
#include <memory>
#include <string>

#include "quorvel/spu_exports.h"

// The plug-in as a host sees it: a shared library opened with dlopen whose
// exports are looked up by name.
namespace quorvel::tool {

class PluginLibrary {
public:
    // nullptr and a message naming the path and the loader's reason on failure.
    static std::unique_ptr<PluginLibrary> load(const std::string& path, std::string& error);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    const std::string& path() const { return path_; }

    // Each returns false and names the first missing export.
    bool resolve(Identity& out, std::string& missing) const;
    bool resolve(SpuExports& out, std::string& missing) const;

private:
    PluginLibrary(void* handle, std::string path) : handle_(handle), path_(std::move(path)) {}
    void* symbol(const char* name) const;
    template <typename Fn>
    bool bind(const char* name, Fn& slot, std::string& missing) const {
        void* address = symbol(name);
        if (!address) missing = name;
        else slot = reinterpret_cast<Fn>(address);
        return address != nullptr;
    }

    void* handle_;
    std::string path_;
};

// libspuQuorvel.so in the directory of the running executable.
std::string defaultPluginPath();

} // namespace quorvel::tool
