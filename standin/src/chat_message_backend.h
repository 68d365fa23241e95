#pragma once

namespace standin {

class RestModule;

// The messages' part of the hosted back end on the table interface (installed by
// installChatBackend):
//   chat_messages                 read by the members of the channel (the general chat: everyone
//                                 signed in), except by those in the row's `hidden_for`; written by a
//                                 member as the author (`user_id` the caller); `hidden_for` changed by
//                                 any member; deleted by the author, an administrator ("admin",
//                                 "super_admin"), or the member who approved a request for it
//   chat_message_receipts         read by the members of the message's channel; written only by the
//                                 procedures
//   chat_message_delete_requests  read by the members of the channel; inserted by a member of a
//                                 direct chat's branch as the requester, as "pending", or as
//                                 "approved" with the message's author as peer_confirmed_by when
//                                 that author has chat_delete_auto_confirm true (the requester
//                                 may then delete the message); updated by its other party only
//   chat_branch_todos             read and written by the members of the branch
// Procedures:
//   chat_mark_channel_read(p_channel_id, p_last_message_id?)  every other member's message up to the
//                                 given one gets the caller's receipt, delivered and read now
//   chat_ack_message_delivered(p_message_id)                  the caller's receipt, delivered now
//   chat_confirm_message_delete(p_request_id)                 the other party approves a pending request:
//                                 approved, peer_confirmed_by the caller, the message deleted
//   chat_delete_message_auto_confirmed(p_message_id)          when the message's author (not the caller)
//                                 has chat_delete_auto_confirm true: an approved request with the
//                                 author as peer_confirmed_by and the message deleted, answer true;
//                                 otherwise nothing changes, answer false
//   chat_count_unread_messages()                              the messages of the caller's channels by
//                                 others, not hidden for the caller, without the caller's read mark
//   chat_user_is_channel_member(p_channel_id, p_user_id)      whether that user belongs to the channel
// Refusals answer 403 42501 (rows) or 400 P0001 (procedures).
void installChatMessageBackend(RestModule &rest);

} // namespace standin
