// The failure of a backend request whose HTTP status is not a success.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "backend/text_map.h"

namespace Quorlane::Sorvo {

class ApiResponseException : public std::runtime_error {
public:
    // `what()` is the text form the log shows:
    // "ApiResponseException(StatusCode=…, Message='…', GrpcStatusCode=…)".
    ApiResponseException(int64_t statusCode, std::string message, int32_t grpcStatusCode);

    // The reply's "message".
    const std::string& Message() const { return message_; }
    // The HTTP status code.
    int64_t StatusCode() const { return statusCode_; }
    // The reply's "code".
    int32_t GrpcStatusCode() const { return grpcStatusCode_; }
    // The reply's "error" member, as CopyResponseError copied it.
    const TextMap& Data() const { return data_; }
    TextMap& Data() { return data_; }

private:
    std::string message_;
    int64_t statusCode_;
    int32_t grpcStatusCode_;
    TextMap data_;
};

}  // namespace Quorlane::Sorvo
