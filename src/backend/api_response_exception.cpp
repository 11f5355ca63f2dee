/*
 * Builds the what() text once, at construction, from the values that the getters return
 * separately.
 */
#include "backend/api_response_exception.h"

namespace Quorlane::Sorvo {

// The base is initialised first, so `message` is copied into the text before being moved from.
ApiResponseException::ApiResponseException(int64_t statusCode, std::string message, int32_t grpcStatusCode)
    : std::runtime_error("ApiResponseException(StatusCode=" + std::to_string(statusCode) + ", Message='" + message +
                         "', GrpcStatusCode=" + std::to_string(grpcStatusCode) + ")"),
      message_(std::move(message)),
      statusCode_(statusCode),
      grpcStatusCode_(grpcStatusCode) {}

}  // namespace Quorlane::Sorvo
