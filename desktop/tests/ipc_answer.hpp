#pragma once
// Reads the first answer line that vorpane-ipc printed: "ok {json}", "err {text}", or a
// description of what went wrong.
#include <string>

#include "vor/json.hpp"
#include "vor/process.hpp"

inline std::string
first_ipc_answer(const vor::Result<vor::process::Output, vor::process::StartError>& run) {
    if (!run.ok())
        return "start failed: " + run.error().message;
    auto line = vor::json::parse(run->out.substr(0, run->out.find('\n')));
    if (!line.ok() || !line->is_object())
        return "bad answer: " + run->out + run->err;
    if (line->contains("ok"))
        return "ok " + vor::json::write_compact((*line)["ok"]);
    if (line->contains("err") && (*line)["err"].is_string())
        return "err " + (*line)["err"].get<std::string>();
    return "bad answer: " + run->out;
}
