// One shared value per type, fetched from any thread. The lock covers the lookup alone.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace shell {

class StateRegistry {
  public:
    template <class T>
    void put(std::shared_ptr<T> value) {
        std::lock_guard lock(mutex_);
        values_[std::type_index(typeid(T))] = std::move(value);
    }

    template <class T>
    T& get() {
        std::shared_ptr<void> found;
        {
            std::lock_guard lock(mutex_);
            auto it = values_.find(std::type_index(typeid(T)));
            if (it != values_.end())
                found = it->second;
        }
        // Asking for state that was never registered is a programming error.
        if (!found)
            std::abort();
        return *static_cast<T*>(found.get());
    }

  private:
    std::mutex mutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace shell
