#include "gateway.h"

#include <memory>
#include <vector>

#include "client.h"
#include "gateway_call.h"
#include "loop_watch.h"
#include "server_limits.h"
#include "server.h"

namespace
{

// The replies are kept as text as they come, so a batch holds at most
// gateway_max_answer bytes of them, and its requests go to the bus a few
// at a time, each start from a timer of their own, so one large batch
// shares the loop with every other client.
struct gateway_batch : responder {
	client *c;
	json_ptr body; // the calls borrow from it, so it goes last
	bool is_batch = false;
	size_t count = 0;
	size_t next = 0;      // the next request to start
	size_t in_flight = 0; // started and not answered
	size_t answered = 0;
	size_t answer_bytes = 0;
	bool sent = false;
	std::vector<std::string> replies;
	std::vector<std::unique_ptr<gateway_call>> calls;
	timer_watch<gateway_batch> turn{this, &gateway_batch::pump};

	explicit gateway_batch(client *owner) : c(owner) {}

	~gateway_batch() override
	{
		turn.cancel();
		// Calls still on the bus are forgotten before the body they
		// borrow from goes.
		calls.clear();
	}

	static void on_done(void *owner, size_t index, json_ptr reply)
	{
		auto *b = static_cast<gateway_batch *>(owner);
		b->in_flight--;
		b->store(index, reply.get());
		// The call is done with; it goes with the next turn.
		b->turn.set(0);
	}

	json_object *request_at(size_t i)
	{
		return is_batch ? json_object_array_get_idx(body.get(), i) : body.get();
	}

	void store(size_t index, json_object *reply)
	{
		std::string text = jsonrpc_text(reply);
		if (answer_bytes + text.size() > gateway_max_answer) {
			jsonrpc_request rq;
			jsonrpc_read_request(request_at(index), rq);
			text = jsonrpc_text(jsonrpc_error_reply(rq.id, JSONRPC_INTERNAL_ERROR).get());
		}
		answer_bytes += text.size();
		replies[index] = std::move(text);
		answered++;
	}

	void start_one(size_t index)
	{
		jsonrpc_request rq;
		if (int code = jsonrpc_read_request(request_at(index), rq); code)
			return store(index, jsonrpc_error_reply(rq.id, code).get());
		int timeout_ms = (c->srv->opt.rpc_timeout_s + gateway_call_margin_s) * 1000;
		in_flight++;
		calls[index] = std::make_unique<gateway_call>(c->srv->bus, rq, timeout_ms, on_done, this, index);
		calls[index]->start();
	}

	void pump()
	{
		if (sent)
			return;
		// A call whose reply is stored is done with.
		for (size_t i = 0; i < count; i++)
			if (calls[i] && !replies[i].empty())
				calls[i].reset();
		size_t started = 0;
		while (next < count && in_flight < gateway_batch_parallel && started < gateway_batch_parallel) {
			start_one(next++);
			started++;
		}
		if (answered == count)
			return send();
		if (next < count && in_flight < gateway_batch_parallel)
			turn.set(0);
	}

	void send()
	{
		sent = true;
		turn.cancel();
		std::string out;
		if (is_batch) {
			out.reserve(answer_bytes + count + 2);
			out += '[';
			for (size_t i = 0; i < count; i++) {
				if (i)
					out += ',';
				out += replies[i];
				std::string().swap(replies[i]);
			}
			out += ']';
		} else {
			out = std::move(replies[0]);
		}
		replies.clear();
		client_send(c, 200, "application/json", out);
	}

	void run()
	{
		count = 1;
		if (json_object_is_type(body.get(), json_type_array)) {
			is_batch = true;
			count = json_object_array_length(body.get());
		}
		// An empty batch is answered as one invalid request: a
		// string stands in for it, which no request can be.
		if (count == 0) {
			is_batch = false;
			count = 1;
			body.reset(json_object_new_string("empty batch"));
		}
		replies.resize(count);
		calls.resize(count);
		pump();
	}
};

void send_single_error(client *c, int code)
{
	json_ptr reply = jsonrpc_error_reply(nullptr, code);
	client_send(c, 200, "application/json", jsonrpc_text(reply.get()));
}

} // namespace

void gateway_start(client *c)
{
	// Refused before it is parsed, so that its objects are never built.
	if (jsonrpc_batch_length(c->body()) > gateway_max_batch)
		return send_single_error(c, JSONRPC_INVALID_REQUEST);
	json_ptr body = jsonrpc_parse_body(c->body());
	if (!body)
		return send_single_error(c, JSONRPC_PARSE_ERROR);
	// The count above is exact for strict JSON; the parser takes a little
	// more (comments, single quotes), so the parsed array is held to it too.
	if (json_object_is_type(body.get(), json_type_array) &&
	    json_object_array_length(body.get()) > gateway_max_batch)
		return send_single_error(c, JSONRPC_INVALID_REQUEST);
	auto batch = std::make_unique<gateway_batch>(c);
	batch->body = std::move(body);
	gateway_batch *b = batch.get();
	c->resp = std::move(batch);
	b->run();
}
