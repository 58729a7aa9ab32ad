#include "gateway.h"

#include <memory>
#include <vector>

#include "client.h"
#include "gateway_call.h"
#include "server.h"

namespace
{

struct gateway_batch : responder {
	client *c;
	json_ptr body; // the calls borrow from it, so it goes last
	bool is_batch = false;
	std::vector<json_ptr> replies;
	std::vector<std::unique_ptr<gateway_call>> calls;
	size_t pending = 0;

	explicit gateway_batch(client *owner) : c(owner) {}

	~gateway_batch() override
	{
		// Calls still on the bus are forgotten before the body they
		// borrow from goes.
		calls.clear();
	}

	static void on_done(void *owner, size_t index, json_ptr reply)
	{
		auto *b = static_cast<gateway_batch *>(owner);
		b->replies[index] = std::move(reply);
		b->settle();
	}

	void settle()
	{
		if (--pending > 0)
			return;
		json_ptr out;
		if (is_batch) {
			out.reset(json_object_new_array());
			for (auto &r : replies)
				json_object_array_add(out.get(), r.release());
		} else {
			out = std::move(replies[0]);
		}
		client_send(c, 200, "application/json", jsonrpc_text(out.get()));
	}

	void run_one(json_object *request, size_t index)
	{
		jsonrpc_request rq;
		if (int code = jsonrpc_read_request(request, rq); code) {
			replies[index] = jsonrpc_error_reply(rq.id, code);
			return settle();
		}
		calls[index] = std::make_unique<gateway_call>(c->srv->bus, rq, on_done, this, index);
		calls[index]->start();
	}

	void run()
	{
		size_t count = 1;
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
		// One extra count keeps calls that finish at once from
		// sending the answer before every call has started.
		pending = count + 1;
		for (size_t i = 0; i < count; i++)
			run_one(is_batch ? json_object_array_get_idx(body.get(), i) : body.get(), i);
		settle();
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
	json_ptr body = jsonrpc_parse_body(c->body);
	if (!body)
		return send_single_error(c, JSONRPC_PARSE_ERROR);
	auto batch = std::make_unique<gateway_batch>(c);
	batch->body = std::move(body);
	gateway_batch *b = batch.get();
	c->resp = std::move(batch);
	b->run();
}
